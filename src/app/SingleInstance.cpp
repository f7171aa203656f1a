#include "app/SingleInstance.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMetaObject>
#include <QStandardPaths>
#include <QtEndian>

#include <array>
#include <memory>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fq {
namespace {

// A listening instance accepts from its event loop, but the kernel completes the
// connection on its own; these limits only matter for an instance that hangs.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 5000;
// Another instance holds the lock only while it probes and binds.
constexpr int kLockTimeoutMs = 5000;

constexpr qint64 kHeaderBytes = 4;

// The socket file Qt binds for a server name (a plain name goes into its temporary folder).
QString SocketFilePath(const QString& serverName) {
  if (serverName.startsWith(QLatin1Char('/')))
    return serverName;
  return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + serverName;
}

// Connecting to a socket another user made would hand that user the paths we open.
// Under a shared sticky folder nobody else can replace our own file, so the check holds
// until the connection is made.
bool SocketOwnedByUser(const QString& serverName) {
  struct stat status {};
  if (::stat(QFile::encodeName(SocketFilePath(serverName)).constData(), &status) != 0)
    return false;
  return status.st_uid == ::geteuid();
}

QString AbsolutePath(const QString& path) {
  if (path.isEmpty() || !QDir::isRelativePath(path))
    return path;
  return QDir::current().absoluteFilePath(path);
}

QByteArray Message(const QByteArray& utf8) {
  std::array<char, kHeaderBytes> header{};
  qToBigEndian(static_cast<quint32>(utf8.size()), header.data());
  return QByteArray(header.data(), kHeaderBytes) + utf8;
}

} // namespace

QStringList CommandLinePaths(const QStringList& arguments) {
  if (arguments.size() < 2)
    return {};
  for (const char* keyword : {"uninstall", "debug", "saveas"})
    if (arguments.at(1) == QLatin1String(keyword))
      return {};
  return arguments.mid(1);
}

TSingleInstance::TSingleInstance(QString serverName, QObject* parent)
    : QObject(parent), FServerName(std::move(serverName)), FServer(new QLocalServer(this)) {
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::DefaultServerName() {
  const QString fileName = QStringLiteral("/fotoquill-") + QString::number(::getuid());
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // A socket path must fit sockaddr_un; a runtime folder too deep for it, or none at all,
  // leaves the shared temporary folder, where the owner check keeps others out.
  const QString name = runtime + fileName;
  if (!runtime.isEmpty() && QFile::encodeName(name).size() < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
    return name;
  return QDir::cleanPath(QDir::tempPath()) + fileName;
}

bool TSingleInstance::HandOver(const QString& serverName, const QStringList& paths) {
  if (serverName.isEmpty() || !SocketOwnedByUser(serverName))
    return false;
  QByteArray message;
  for (const QString& path : paths) {
    const QByteArray utf8 = AbsolutePath(path).toUtf8();
    if (utf8.size() > static_cast<qsizetype>(kMaxHandOverBytes))
      return false;
    message += Message(utf8);
  }

  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(kConnectTimeoutMs))
    return false;
  if (!message.isEmpty()) {
    if (socket.write(message) != message.size())
      return false;
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    while (socket.bytesToWrite() > 0)
      if (deadline.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
  }
  // Everything is in the kernel's hands now; the receiver reads it even after we are gone.
  socket.disconnectFromServer();
  return true;
}

bool TSingleInstance::Listen() {
  if (FServer->isListening())
    return true;
  if (FServerName.isEmpty())
    return false;
  QLockFile lock(SocketFilePath(FServerName) + QStringLiteral(".lock"));
  if (!lock.tryLock(kLockTimeoutMs))
    return false;
  // Only an instance that answers is alive; removing its socket would leave it deaf.
  if (HandOver(FServerName, {}))
    return false;
  QLocalServer::removeServer(FServerName);
  return FServer->listen(FServerName);
}

bool TSingleInstance::IsListening() const { return FServer->isListening(); }

QString TSingleInstance::SocketPath() const { return FServer->isListening() ? FServer->fullServerName() : QString(); }

void TSingleInstance::AcceptConnections() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    // The paths of one start, gathered until it closes the connection.
    auto paths = std::make_shared<QStringList>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, paths] { ReadMessages(socket, *paths); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, paths] {
      ReadMessages(socket, *paths);
      socket->deleteLater();
      if (paths->isEmpty())
        return;
      // Through the event loop: whoever opens the files may show a dialog, and its nested
      // event loop must not run inside this socket's signal.
      QMetaObject::invokeMethod(this, [this, received = *paths] { emit PathsReceived(received); },
                                Qt::QueuedConnection);
      paths->clear();
    });
    ReadMessages(socket, *paths);
  }
}

void TSingleInstance::ReadMessages(QLocalSocket* socket, QStringList& paths) {
  while (socket->bytesAvailable() >= kHeaderBytes) {
    std::array<char, kHeaderBytes> header{};
    if (socket->peek(header.data(), kHeaderBytes) != kHeaderBytes)
      return;
    const quint32 length = qFromBigEndian<quint32>(header.data());
    if (length > kMaxHandOverBytes) {
      // Not one of ours; nothing after it can be trusted to start a message either.
      socket->abort();
      return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + length)
      return;
    socket->skip(kHeaderBytes);
    paths.append(QString::fromUtf8(socket->read(length)));
  }
}

} // namespace fq
