#pragma once
// Where the webcam window's pictures come from: the cameras Qt Multimedia finds, or in tests a
// stand-in that serves a picture.
#include <QImage>
#include <QObject>
#include <QStringList>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QMediaDevices;
class QVideoFrame;
class QVideoSink;

namespace services {

class TFrameSource : public QObject {
  Q_OBJECT
 public:
  // The cameras by name, in the order the system lists them.
  virtual QStringList Cameras() const = 0;
  // The picture formats of a camera ("640 × 480, 30 fps"), in the system's order.
  virtual QStringList Formats(int camera) const = 0;
  // Starts the preview of a camera in a format (-1: the camera's own choice). Connected comes
  // with the first frame, Failed when the camera cannot be used.
  virtual void Connect(int camera, int format) = 0;
  virtual void Disconnect() = 0;
  // The last frame received since Connect; null before the first.
  virtual QImage CurrentFrame() const = 0;

 signals:
  void CamerasChanged();
  void Connected();
  void FrameArrived(const QImage& frame);
  void Failed(const QString& message);
};

class TCameraFrameSource : public TFrameSource {
  Q_OBJECT
 public:
  TCameraFrameSource();
  ~TCameraFrameSource() override;

  QStringList Cameras() const override;
  QStringList Formats(int camera) const override;
  void Connect(int camera, int format) override;
  void Disconnect() override;
  QImage CurrentFrame() const override { return FFrame; }

 private:
  void FrameChanged(const QVideoFrame& frame);

  std::unique_ptr<QMediaDevices> FDevices;
  std::unique_ptr<QMediaCaptureSession> FSession;
  std::unique_ptr<QVideoSink> FSink;
  std::unique_ptr<QCamera> FCamera;
  QImage FFrame;
  bool FConnected = false;
};

}  // namespace services
