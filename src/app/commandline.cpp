#include "commandline.h"

#include "pathbytes.h"
#include "systemerror.h"
#include "xdgfolders.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>

#include <cerrno>
#include <unistd.h>

#ifndef TAVRIN_VERSION
#error "TAVRIN_VERSION is set by the build from the project's version"
#endif

namespace CommandLine {

namespace {

struct Option
{
    Parsed::Action action; // Run for an option that only changes how the program runs
    QStringList names;
    QString help; // one or more lines
};

// Every option, for the parser and for the help text alike.
const QList<Option> &options()
{
    static const QList<Option> list = {
        {Parsed::Action::Help, {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("显示本帮助并退出。")},
        {Parsed::Action::Version, {QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("显示版本并退出。")},
        {Parsed::Action::Run,
         {QStringLiteral("launcher")},
         QStringLiteral("从桌面启动器或文件管理器启动时使用（桌面文件就是这样启动的）：\n"
                        "播放列表是 $XDG_DATA_HOME/tavrin/ridir29.rbm\n"
                        "（默认 ~/.local/share/tavrin/ridir29.rbm），不论当前目录在哪里。")},
    };
    return list;
}

QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Whether `argument` is an option of ours as the help spells it: "-h", "--help", "-v",
// "--version", "--launcher". The parser alone would also take "-launcher", "-help" and
// "--h", so that `tavrin *` in a folder holding a file named "-launcher" would switch
// playlists.
bool isOption(const QString &argument)
{
    for (const Option &option : options())
        for (const QString &name : option.names)
            if (argument == dashed(name))
                return true;
    return false;
}

// `text` safe to print on a terminal: control characters (a file name may hold escape
// sequences) and bytes that are not UTF-8 become '?'.
QString printable(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // a character beyond the BMP
            continue;
        }
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || QChar::isSurrogate(c))
            text[i] = u'?';
    }
    return text;
}

} // namespace

Parsed parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-abc" is one unknown option, not -a -b -c: a file name is never read as options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<QCommandLineOption> parserOptions;
    for (const Option &option : options())
        parserOptions.append(QCommandLineOption(option.names));
    parser.addOptions(parserOptions);

    Parsed parsed;
    // The parser takes a lone "-" as an argument; here it is refused like any other.
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    const QStringList optionPart = end < 0 ? arguments : arguments.first(end);
    for (const QString &argument : optionPart) {
        if (argument.startsWith(u'-') && !isOption(argument)) {
            parsed.action = Parsed::Action::Refuse;
            parsed.error = QStringLiteral("tavrin：不认识的选项“%1”。\n"
                                          "以“-”开头的文件名请写在“--”之后，或在前面加上“./”。\n"
                                          "用 tavrin --help 查看用法。\n")
                               .arg(printable(argument));
            return parsed;
        }
    }
    if (!parser.parse(QStringList{QStringLiteral("tavrin")} + arguments)) {
        // Every argument before "--" was checked above; this cannot be reached by an
        // unknown option, but a parser refusal is never taken as a start.
        parsed.action = Parsed::Action::Refuse;
        parsed.error = QStringLiteral("tavrin：命令行有误。用 tavrin --help 查看用法。\n");
        return parsed;
    }
    for (const Option &option : options()) {
        if (!parser.isSet(option.names.constFirst()))
            continue;
        if (option.action != Parsed::Action::Run && parsed.action == Parsed::Action::Run)
            parsed.action = option.action;
    }
    parsed.launcher = parser.isSet(QStringLiteral("launcher"));
    parsed.files = parser.positionalArguments();
    return parsed;
}

QString helpText()
{
    QString text = QStringLiteral(
        "用法：tavrin [选项] [--] [文件|网址]...\n"
        "Tavrin：带有持久播放列表的小巧媒体播放器。\n"
        "\n"
        "给出的文件和网址追加到播放列表，并播放其中第一个；相对路径按启动时的当前\n"
        "目录解析。在终端中启动时，播放列表是当前目录中的 ridir29.rbm，每个目录\n"
        "各有一个。若已有 Tavrin 在使用同一个播放列表，文件交给它追加并播放。\n"
        "\n"
        "选项：\n");
    constexpr qsizetype column = 22;
    for (const Option &option : options()) {
        QStringList names;
        for (const QString &name : option.names)
            names.append(dashed(name));
        const QString head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        const QStringList lines = option.help.split(u'\n');
        text += head.leftJustified(column - 1) + u' ' + lines.constFirst() + u'\n';
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += QString(column, u' ') + lines.at(i) + u'\n';
    }
    text += QString(QStringLiteral("  --").leftJustified(column - 1) + u' '
                    + QStringLiteral("选项到此为止：其后的参数都是文件名，即使以“-”开头。\n"));
    text += QStringLiteral(
        "\n"
        "其他以“-”开头的参数不被接受（退出状态 2）。\n"
        "环境变量 QT_QPA_PLATFORM 可选择 Qt 的平台，例如 wayland。\n");
    return text;
}

QString version()
{
    return QStringLiteral(TAVRIN_VERSION);
}

QString versionText()
{
    return QStringLiteral("Tavrin ") + version() + u'\n';
}

QString launcherFolder()
{
    const QByteArray data = XdgFolders::home("XDG_DATA_HOME", "/.local/share");
    return data.isEmpty() ? QString() : QDir::cleanPath(PathBytes::decode(data) + QStringLiteral("/tavrin"));
}

bool enterLauncherFolder(QString *error)
{
    const QString folder = launcherFolder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("无法确定存放播放列表的文件夹：HOME 和 XDG_DATA_HOME 都没有设置为绝对路径。");
        return false;
    }
    const QByteArray native = PathBytes::encode(folder);
    if (const int made = XdgFolders::makePrivate(native); made != 0) {
        *error = QStringLiteral("无法创建存放播放列表的文件夹 %1：%2").arg(folder, SystemError::describe(made));
        return false;
    }
    if (::chdir(native.constData()) != 0) {
        *error = QStringLiteral("无法进入存放播放列表的文件夹 %1：%2").arg(folder, SystemError::describe(errno));
        return false;
    }
    return true;
}

} // namespace CommandLine
