/*
 * Answers HTTP requests from a table of paths that the test fills in, on a port the system picks.
 * Bytes gather per socket until the header is complete; then the path is recorded and its route
 * decides between silence, a 401, the whole body at once or timed chunks. Each answer closes its
 * connection, so a connection carries one request. All of it runs on signals and timers, so the
 * client under test must keep the event loop of this thread turning while it waits.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the update tests: fixed answers per path, basic
// authentication, a server that never answers and a slow download.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct TStubRoute {
  int Status = 200;
  QByteArray Body;
  int ChunkBytes = 0;  // > 0: the body goes out this many bytes every 20 ms
  bool Silent = false;  // never answers
};

class THttpStub : public QObject {
 public:
  THttpStub() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString Base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }

  QHash<QString, TStubRoute> Routes;
  // "user:password" that must come as basic authentication; empty: none needed.
  QByteArray Credentials;
  QStringList Requests;  // the paths asked for, in order

 private:
  void Read(QTcpSocket* s) {
    QByteArray& buffer = pending_[s];
    buffer += s->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    // A header may come in several pieces; what has arrived stays in pending_ until the blank line
    // is seen.
    if (end < 0) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QString path = QString::fromLatin1(first.value(1));
    QByteArray auth;
    for (const QByteArray& l : lines)
      if (l.toLower().startsWith("authorization:")) auth = l.mid(14).trimmed();
    pending_.remove(s);
    Requests << path;
    const TStubRoute route = Routes.value(path, TStubRoute{404, "missing"});
    // Silence is tested before the credentials, and after the path was recorded, so such a request
    // still shows in Requests.
    if (route.Silent) return;
    if (!Credentials.isEmpty() && auth != "Basic " + Credentials.toBase64()) {
      s->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"u\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      s->disconnectFromHost();
      return;
    }
    s->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Length: %2\r\nConnection: close\r\n\r\n")
                 .arg(route.Status)
                 .arg(route.Body.size())
                 .toLatin1());
    if (route.ChunkBytes <= 0) {
      s->write(route.Body);
      s->disconnectFromHost();
      return;
    }
    auto* timer = new QTimer(s);
    // The timer's lambda cannot change its own copies, so the offset lives behind a shared
    // pointer. A body of 400000 bytes in chunks of 4000 takes 100 ticks.
    auto sent = std::make_shared<qsizetype>(0);
    QPointer<QTcpSocket> socket(s);
    QObject::connect(timer, &QTimer::timeout, s, [socket, timer, sent, route] {
      if (!socket) return;
      socket->write(route.Body.mid(*sent, route.ChunkBytes));
      *sent += route.ChunkBytes;
      if (*sent >= route.Body.size()) {
        timer->stop();
        socket->disconnectFromHost();
      }
    });
    timer->start(20);
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> pending_;
};
