// One running program per user. The first instance, once its window is up, listens on a
// local socket; a second start connects to it, hands over the files named on its command
// line and ends at once, so they open in the window the user already has, as one list.
//
// Where the socket lives: QLocalServer puts a plain name (no "/") into QDir::tempPath()
// ($TMPDIR or /tmp), a folder every user shares. DefaultServerName() therefore names a
// full path inside the user's runtime folder ($XDG_RUNTIME_DIR, usually /run/user/<uid>,
// mode 0700; Qt makes /tmp/runtime-<user> with mode 0700 when it is unset), which no
// other user can reach, and the socket file itself is made readable and writable by its
// owner alone (QLocalServer::UserAccessOption). As a second line of defence, a socket
// file owned by another user is never talked to, so a socket planted under a shared
// folder cannot collect the paths a user opens.
//
// Qt 6.4 binds a socket made with UserAccessOption under a temporary name and renames it
// over the final one, so its listen() succeeds even over a live instance's socket and
// leaves that instance deaf. Listen() therefore asks first whether anybody answers, and
// holds a lock file beside the socket while it asks and binds, so that two instances
// coming up together cannot both decide they are the first.
//
// The message: the path in UTF-8, preceded by its length in bytes as a 32-bit unsigned
// big-endian number. One connection carries the paths of one start, one message each; a
// connection that only opens and closes asks "is anybody there?".
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace fq {

// The longest path, in UTF-8 bytes, that travels in one message. Real paths stay far
// below it (PATH_MAX is 4096); it keeps a stray writer from making the receiver hold an
// unbounded buffer.
inline constexpr std::uint32_t kMaxHandOverBytes = std::uint32_t{1} << 20;

// The file paths of the command line: every parameter after the program (arguments[1]
// on, arguments as QCoreApplication::arguments() gives them) unless the first is one of
// the keywords "uninstall", "debug", "saveas", compared exactly and case-sensitively
// ("Debug" is a path). None when there is no parameter or the first is a keyword. An
// empty parameter is an (empty) path.
[[nodiscard]] QStringList CommandLinePaths(const QStringList& arguments);

class TSingleInstance : public QObject {
  Q_OBJECT

public:
  // serverName: what QLocalServer::listen takes, a full path of the socket file (as
  // DefaultServerName gives) or a plain name that Qt places in its temporary folder.
  explicit TSingleInstance(QString serverName, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // The per-user name of the program's socket: <runtime folder>/fotoquill-<uid>, the
  // temporary folder standing in for a runtime folder Qt cannot give.
  [[nodiscard]] static QString DefaultServerName();

  // The second start's road. Connects to the instance listening on serverName and sends
  // the paths, in order, on one connection: each relative path made absolute against this
  // process's current folder first, since the receiver has a current folder of its own.
  // Waits only until the bytes are written to the socket, never for the receiver to act
  // on them. True when an instance answered and every path was written whole: the caller
  // then ends at once. False when nothing listens (a stale socket file, or an instance
  // still starting up, counts as nothing), when the socket file belongs to another user,
  // when a path is longer than kMaxHandOverBytes or the write failed; the caller then
  // carries on as the first instance and opens the paths itself.
  [[nodiscard]] static bool HandOver(const QString& serverName, const QStringList& paths);

  // Starts listening; call it once the main window is shown, so that a second start
  // while this one is still coming up does not hand its file to a window that is not
  // there. When another instance answers on the name, nothing is taken from it and the
  // result is false. A socket file left by an instance that ended without closing it is
  // removed first. True when listening (also when it already was).
  bool Listen();

  [[nodiscard]] bool IsListening() const;
  [[nodiscard]] const QString& ServerName() const { return FServerName; }
  // The socket file while listening; empty otherwise.
  [[nodiscard]] QString SocketPath() const;

signals:
  // A second start handed over its paths; emitted on this object's thread once its
  // connection has closed, with every path it carried, in order (none: no signal).
  void PathsReceived(const QStringList& paths);

private:
  void AcceptConnections();
  void ReadMessages(QLocalSocket* socket, QStringList& paths);

  QString FServerName;
  QLocalServer* FServer; // owned as a child
};

} // namespace fq
