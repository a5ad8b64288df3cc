// Why a file operation failed, in Chinese whatever the user's locale.
#include "systemerror.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <cstring>

class TestSystemError : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void commonCausesHaveChineseTexts_data();
    void commonCausesHaveChineseTexts();
    void otherCausesKeepTheSystemText();
    void failedOpenIsDescribedFromErrno();
    void errnoThatIsNotTheCauseIsNotUsed();
};

void TestSystemError::initTestCase()
{
    // The system's texts are English under the C locale: what the texts replace.
    std::setlocale(LC_ALL, "C");
}

void TestSystemError::commonCausesHaveChineseTexts_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addRow("no such file") << ENOENT << "文件或文件夹不存在";
    QTest::addRow("permission denied") << EACCES << "权限不足";
    QTest::addRow("operation not permitted") << EPERM << "权限不足";
    QTest::addRow("is a directory") << EISDIR << "这是一个文件夹";
    QTest::addRow("no space left") << ENOSPC << "磁盘空间已满";
    QTest::addRow("read-only file system") << EROFS << "文件系统是只读的";
    QTest::addRow("quota exceeded") << EDQUOT << "超出了磁盘配额";
    QTest::addRow("name too long") << ENAMETOOLONG << "文件名太长";
    QTest::addRow("too many links") << ELOOP << "符号链接的层次过多";
    QTest::addRow("not a directory") << ENOTDIR << "路径中的某一部分不是文件夹";
    QTest::addRow("I/O error") << EIO << "读写设备时出错";
    QTest::addRow("no medium") << ENOMEDIUM << "设备尚未就绪或已被移除";
}

void TestSystemError::commonCausesHaveChineseTexts()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QCOMPARE(SystemError::describe(error), text);
}

void TestSystemError::otherCausesKeepTheSystemText()
{
    QCOMPARE(SystemError::describe(EMLINK), QString::fromLocal8Bit(std::strerror(EMLINK)));
}

void TestSystemError::failedOpenIsDescribedFromErrno()
{
    // Qt's own text for this is the system's: "Is a directory" under C.
    QTemporaryDir dir;
    QFile file(dir.path());
    errno = 0;
    QVERIFY(!file.open(QIODevice::WriteOnly));
    const int error = errno;
    QCOMPARE(file.errorString(), QStringLiteral("Is a directory"));
    QCOMPARE(SystemError::describe(file, error), QStringLiteral("这是一个文件夹"));
}

void TestSystemError::errnoThatIsNotTheCauseIsNotUsed()
{
    // errno overwritten after the failure: the device's own text is kept, never a
    // Chinese text for a cause that was not the one.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("no/such/file")));
    QVERIFY(!file.open(QIODevice::ReadOnly));
    QCOMPARE(SystemError::describe(file, EROFS), file.errorString());
    QCOMPARE(SystemError::describe(file, 0), file.errorString());
}

QTEST_GUILESS_MAIN(TestSystemError)
#include "tst_systemerror.moc"
