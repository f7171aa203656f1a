#include "app/SingleInstance.h"

#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fq {
namespace {

using test::TempDir;

// The child half of the hand-over between two processes: the parent names the server
// (and a file holding the path, when there is one) in the environment and runs this test in a copy of
// the test program.
constexpr const char* kChildServerVariable = "FOTOQUILL_TEST_HANDOVER_SERVER";
constexpr const char* kChildPathFileVariable = "FOTOQUILL_TEST_HANDOVER_PATH_FILE";
constexpr const char* kChildTestName = "SingleInstanceChild.HandsOverWhatTheParentNames";

QString ServerIn(const TempDir& folder) { return QString::fromStdString((folder / "fq.sock").string()); }

// A socket file as an instance that crashed leaves it: bound once, nobody listening.
void MakeStaleSocket(const QString& path) {
  struct TFd {
    int fd;
    ~TFd() {
      if (fd >= 0)
        ::close(fd);
    }
  } socketFd{::socket(AF_UNIX, SOCK_STREAM, 0)};
  ASSERT_GE(socketFd.fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray bytes = QFile::encodeName(path);
  ASSERT_LT(static_cast<std::size_t>(bytes.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  ASSERT_EQ(::bind(socketFd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
}

// A path of exactly `length` UTF-16 code units, mixing ASCII, Latin-1, Cyrillic and a
// character beyond U+FFFF.
QString LongPath(qsizetype length) {
  const QString piece = QStringLiteral("/Fotos \u00E9t\u00E9 \u0424\u043E\u0442\u043E ") +
                        QString::fromUcs4(U"\U0001F4F7") + QStringLiteral(" 2024");
  QString path;
  while (path.size() + piece.size() <= length)
    path += piece;
  path += QString(length - path.size(), QLatin1Char('x'));
  return path;
}

TEST(CommandLinePaths, EveryParameterCountsUnlessTheFirstIsAKeyword) {
  struct Case {
    QStringList arguments;
    QStringList paths;
  };
  const std::vector<Case> cases{
      {{}, {}},
      {{"fotoquill"}, {}},
      {{"fotoquill", "uninstall"}, {}},
      {{"fotoquill", "debug"}, {}},
      {{"fotoquill", "saveas"}, {}},
      {{"fotoquill", "Debug"}, {"Debug"}},
      {{"fotoquill", "UNINSTALL"}, {"UNINSTALL"}},
      {{"fotoquill", "SaveAs"}, {"SaveAs"}},
      {{"fotoquill", "debug "}, {"debug "}},
      {{"fotoquill", "/scans/a.jpg"}, {"/scans/a.jpg"}},
      {{"fotoquill", "/scans/a.jpg", "b.png", "/scans/2024"}, {"/scans/a.jpg", "b.png", "/scans/2024"}},
      {{"fotoquill", "scan \u0416.png", "debug"}, {"scan \u0416.png", "debug"}},
      {{"fotoquill", "debug", "/scans/a.jpg"}, {}},
      {{"fotoquill", ""}, {""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandLinePaths(c.arguments), c.paths) << c.arguments.join(QLatin1Char('|')).toStdString();
}

// The files of one second start arrive together, in order, as one list: they are the
// list of scans that start was asked to open. Another start's files are a list of their
// own.
TEST(SingleInstance, TheFilesOfOneStartArriveAsOneList) {
  TempDir folder;
  TSingleInstance first(ServerIn(folder));
  ASSERT_TRUE(first.Listen());
  QSignalSpy received(&first, &TSingleInstance::PathsReceived);
  const QStringList paths{"/scans/a.jpg", "/scans/b \u00E9.png", "/scans/2024"};
  ASSERT_TRUE(TSingleInstance::HandOver(first.ServerName(), paths));
  ASSERT_TRUE(TSingleInstance::HandOver(first.ServerName(), {"/scans/c.jpg"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 2; }, 5000));
  QTest::qWait(50);
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(received.at(0).at(0).toStringList(), paths);
  EXPECT_EQ(received.at(1).at(0).toStringList(), QStringList{"/scans/c.jpg"});
}

TEST(SingleInstance, HandOverAnswersOnlyWhileAnInstanceListens) {
  TempDir folder;
  const QString server = ServerIn(folder);
  EXPECT_FALSE(TSingleInstance::HandOver(server, {}));
  EXPECT_FALSE(TSingleInstance::HandOver(server, {"/a.jpg"}));

  TSingleInstance first(server);
  QSignalSpy received(&first, &TSingleInstance::PathsReceived);
  EXPECT_FALSE(TSingleInstance::HandOver(server, {"/a.jpg"})); // created, not listening yet
  ASSERT_TRUE(first.Listen());
  EXPECT_TRUE(first.IsListening());
  EXPECT_TRUE(TSingleInstance::HandOver(server, {}));
  EXPECT_TRUE(TSingleInstance::HandOver(server, {"/b.jpg"}));
  ASSERT_TRUE(received.wait(5000));
  QTest::qWait(50); // a path from the first hand-over would be late, not lost
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"/b.jpg"});
}

TEST(SingleInstance, LongNonAsciiPathsArriveWholeAndInOrder) {
  TempDir folder;
  TSingleInstance first(ServerIn(folder));
  ASSERT_TRUE(first.Listen());
  QSignalSpy received(&first, &TSingleInstance::PathsReceived);

  // In one process the receiver reads only after the sender is done, so these stay
  // within what the socket's buffer holds; the long ones travel between processes below.
  const std::vector<QString> paths{LongPath(5000), QStringLiteral("/short \u0416.jpg"), LongPath(20000)};
  ASSERT_EQ(paths[0].size(), 5000);
  for (const QString& path : paths)
    ASSERT_TRUE(TSingleInstance::HandOver(first.ServerName(), {path}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 3; }, 10000));
  ASSERT_EQ(received.size(), 3);
  for (std::size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(received.at(static_cast<qsizetype>(i)).at(0).toStringList(), QStringList{paths[i]}) << "path " << i;
}

TEST(SingleInstance, RelativePathIsSentAbsolute) {
  TempDir folder;
  TSingleInstance first(ServerIn(folder));
  ASSERT_TRUE(first.Listen());
  QSignalSpy received(&first, &TSingleInstance::PathsReceived);
  ASSERT_TRUE(TSingleInstance::HandOver(first.ServerName(), {"scans/../a \u00E9.jpg"}));
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QDir::currentPath() + "/scans/../a \u00E9.jpg"});
}

TEST(SingleInstance, SecondListenerLeavesTheLiveInstanceAlone) {
  TempDir folder;
  TSingleInstance first(ServerIn(folder));
  ASSERT_TRUE(first.Listen());
  QSignalSpy firstReceived(&first, &TSingleInstance::PathsReceived);
  {
    TSingleInstance second(ServerIn(folder));
    QSignalSpy secondReceived(&second, &TSingleInstance::PathsReceived);
    EXPECT_FALSE(second.Listen());
    EXPECT_FALSE(second.IsListening());
    ASSERT_TRUE(TSingleInstance::HandOver(first.ServerName(), {"/one.jpg"}));
    ASSERT_TRUE(firstReceived.wait(5000));
    EXPECT_EQ(secondReceived.size(), 0);
  }
  // The second one's end must not take the socket file with it.
  EXPECT_TRUE(QFile::exists(first.SocketPath()));
  ASSERT_TRUE(TSingleInstance::HandOver(first.ServerName(), {"/two.jpg"}));
  ASSERT_TRUE(firstReceived.wait(5000));
  ASSERT_EQ(firstReceived.size(), 2);
  EXPECT_EQ(firstReceived.at(1).at(0).toStringList(), QStringList{"/two.jpg"});
}

TEST(SingleInstance, StaleSocketOfACrashedInstanceIsCleared) {
  TempDir folder;
  const QString server = ServerIn(folder);
  MakeStaleSocket(server);
  ASSERT_TRUE(QFile::exists(server));
  EXPECT_FALSE(TSingleInstance::HandOver(server, {"/a.jpg"}));

  TSingleInstance first(server);
  ASSERT_TRUE(first.Listen());
  QSignalSpy received(&first, &TSingleInstance::PathsReceived);
  ASSERT_TRUE(TSingleInstance::HandOver(server, {"/a.jpg"}));
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"/a.jpg"});
}

TEST(SingleInstance, MalformedMessagesAreDroppedAndTheServerGoesOn) {
  TempDir folder;
  TSingleInstance first(ServerIn(folder));
  ASSERT_TRUE(first.Listen());
  QSignalSpy received(&first, &TSingleInstance::PathsReceived);

  const std::vector<QByteArray> messages{
      QByteArray("\xFF\xFF\xFF\xFF/etc/passwd", 15),  // a length beyond any path
      QByteArray("\x00\x00\x00\x0A/abc", 8),          // cut short
      QByteArray("\x00\x00", 2),                      // not even a length
  };
  for (const QByteArray& bytes : messages) {
    QLocalSocket socket;
    socket.connectToServer(first.ServerName());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    ASSERT_TRUE(socket.waitForBytesWritten(2000));
    socket.disconnectFromServer();
  }
  ASSERT_TRUE(TSingleInstance::HandOver(first.ServerName(), {"/good.jpg"}));
  ASSERT_TRUE(received.wait(5000));
  QTest::qWait(50);
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"/good.jpg"});
}

TEST(SingleInstance, SocketIsReachableByItsUserAlone) {
  const QString name = TSingleInstance::DefaultServerName();
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // The test main points XDG_RUNTIME_DIR at a private folder.
  EXPECT_EQ(runtime, QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
  EXPECT_EQ(name, runtime + "/fotoquill-" + QString::number(::getuid()));

  TSingleInstance instance(name);
  ASSERT_TRUE(instance.Listen());
  EXPECT_EQ(instance.SocketPath(), name);
  struct stat socketStatus {};
  ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &socketStatus), 0);
  EXPECT_TRUE(S_ISSOCK(socketStatus.st_mode));
  EXPECT_EQ(socketStatus.st_mode & 077, 0U) << std::oct << socketStatus.st_mode;
  EXPECT_EQ(socketStatus.st_uid, ::geteuid());
  struct stat folderStatus {};
  ASSERT_EQ(::stat(QFile::encodeName(runtime).constData(), &folderStatus), 0);
  EXPECT_EQ(folderStatus.st_mode & 077, 0U) << std::oct << folderStatus.st_mode;
}

TEST(SingleInstance, SocketOfAnotherUserIsNeverTalkedTo) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "giving a socket file to another user needs root";
  TempDir folder;
  TSingleInstance planted(ServerIn(folder));
  ASSERT_TRUE(planted.Listen());
  QSignalSpy received(&planted, &TSingleInstance::PathsReceived);
  ASSERT_EQ(::chown(QFile::encodeName(planted.SocketPath()).constData(), 65534, 65534), 0);
  EXPECT_FALSE(TSingleInstance::HandOver(planted.ServerName(), {"/private.jpg"}));
  QTest::qWait(100);
  EXPECT_EQ(received.size(), 0);
}

// Runs this test program again with the child test only; the child hands over and ends.
// The path travels in a file: an environment variable could not hold the long ones.
struct TChildRun {
  int exitCode = -1;
  QString output;
};

TChildRun RunChild(const QString& server, const std::optional<QString>& path, QSignalSpy& received,
                   int expectedPaths) {
  TempDir pathFolder;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kChildServerVariable, server);
  environment.remove(kChildPathFileVariable);
  if (path) {
    const QByteArray utf8 = path->toUtf8();
    test::WriteBytes(pathFolder / "path", std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
    environment.insert(kChildPathFileVariable, QString::fromStdString((pathFolder / "path").string()));
  }
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + kChildTestName});
  // The receiver needs its event loop while the child runs: a long path fills the
  // socket's buffer, and the child waits for it to drain.
  (void)QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 30000);
  if (expectedPaths > 0)
    (void)QTest::qWaitFor([&] { return received.size() >= expectedPaths; }, 5000);
  TChildRun run;
  run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  run.output = QString::fromLocal8Bit(child.readAll());
  return run;
}

TEST(SingleInstance, AnotherProcessHandsItsPathOver) {
  TempDir folder;
  TSingleInstance first(ServerIn(folder));
  ASSERT_TRUE(first.Listen());
  QSignalSpy received(&first, &TSingleInstance::PathsReceived);
  const QString path = QStringLiteral("/scans/\u0424\u043E\u0442\u043E \u00E9 ") + QString::fromUcs4(U"\U0001F4F7") +
                       QStringLiteral(".jpg");
  // Far more than a socket buffer holds (some 200 KiB), so the bytes must flow while
  // both sides run.
  const QString longPath = LongPath(300000);

  for (const QString& sent : {path, longPath}) {
    const qsizetype before = received.size();
    const TChildRun run = RunChild(first.ServerName(), sent, received, static_cast<int>(before) + 1);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
    ASSERT_EQ(received.size(), before + 1);
    EXPECT_TRUE(received.at(before).at(0).toStringList() == QStringList{sent})
        << "path of " << sent.size() << " code units";
  }

  // A start without a file only finds the instance and ends.
  const TChildRun withoutPath = RunChild(first.ServerName(), std::nullopt, received, 0);
  ASSERT_EQ(withoutPath.exitCode, 0) << withoutPath.output.toStdString();
  EXPECT_TRUE(withoutPath.output.contains("[  PASSED  ] 1 test")) << withoutPath.output.toStdString();
  QTest::qWait(50);
  EXPECT_EQ(received.size(), 2);
}

TEST(SingleInstanceChild, HandsOverWhatTheParentNames) {
  if (!qEnvironmentVariableIsSet(kChildServerVariable))
    GTEST_SKIP() << "run by SingleInstance.AnotherProcessHandsItsPathOver";
  std::optional<QString> path;
  if (qEnvironmentVariableIsSet(kChildPathFileVariable)) {
    const auto bytes = test::ReadBytes(qEnvironmentVariable(kChildPathFileVariable).toStdString());
    path = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  }
  EXPECT_TRUE(
      TSingleInstance::HandOver(qEnvironmentVariable(kChildServerVariable), path ? QStringList{*path} : QStringList{}));
}

} // namespace
} // namespace fq
