/*
 * Turns the system's cameras into a stream of images: a capture session carries the chosen
 * camera's frames into a video sink, whose signal leads to FrameChanged, which keeps the last one
 * and passes it on. Session, sink and device watcher live as long as the object, while the camera
 * is made by Connect and dropped by Disconnect. Camera and format indexes refer to lists read
 * afresh from the system, so they hold only until those lists change.
 */
#include "services/webcam/FrameSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace services {

TCameraFrameSource::TCameraFrameSource()
    : FDevices(std::make_unique<QMediaDevices>()),
      FSession(std::make_unique<QMediaCaptureSession>()),
      FSink(std::make_unique<QVideoSink>()) {
  FSession->setVideoSink(FSink.get());
  connect(FDevices.get(), &QMediaDevices::videoInputsChanged, this, &TFrameSource::CamerasChanged);
  connect(FSink.get(), &QVideoSink::videoFrameChanged, this, &TCameraFrameSource::FrameChanged);
}

TCameraFrameSource::~TCameraFrameSource() { Disconnect(); }

QStringList TCameraFrameSource::Cameras() const {
  QStringList names;
  for (const QCameraDevice& device : QMediaDevices::videoInputs()) names << device.description();
  return names;
}

QStringList TCameraFrameSource::Formats(int camera) const {
  const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
  QStringList formats;
  // An index of -1, as an empty combo box gives, yields an empty list.
  if (camera < 0 || camera >= devices.size()) return formats;
  for (const QCameraFormat& f : devices[camera].videoFormats())
    formats << QStringLiteral("%1 × %2, %3 fps").arg(f.resolution().width()).arg(f.resolution().height()).arg(qRound(f.maxFrameRate()));
  return formats;
}

void TCameraFrameSource::Connect(int camera, int format) {
  // Also clears FConnected, so the next camera's first frame emits Connected again.
  Disconnect();
  const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
  if (camera < 0 || camera >= devices.size()) {
    emit Failed(QStringLiteral("The camera is no longer connected."));
    return;
  }
  FCamera = std::make_unique<QCamera>(devices[camera]);
  const QList<QCameraFormat> formats = devices[camera].videoFormats();
  // An index outside the list, such as -1, leaves the camera's default format.
  if (format >= 0 && format < formats.size()) FCamera->setCameraFormat(formats[format]);
  connect(FCamera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) { emit Failed(text); });
  FSession->setCamera(FCamera.get());
  FCamera->start();
}

void TCameraFrameSource::Disconnect() {
  if (FCamera) {
    FCamera->stop();
    // The session does not own the camera, so it is detached before the camera is destroyed.
    FSession->setCamera(nullptr);
    FCamera.reset();
  }
  FFrame = QImage();
  FConnected = false;
}

void TCameraFrameSource::FrameChanged(const QVideoFrame& frame) {
  // Frames reported without a camera are dropped, so FFrame stays null after Disconnect.
  if (!FCamera || !frame.isValid()) return;
  FFrame = frame.toImage();
  emit FrameArrived(FFrame);
  // A camera counts as connected once it delivers, not when it merely opened.
  if (!FConnected) {
    FConnected = true;
    emit Connected();
  }
}

}  // namespace services
