// SPDX-License-Identifier: GPL-3.0-or-later
// The translation catalogues under po/: every text a user can see has a
// finished translation that keeps the text's placeholders, and the
// catalogues hold exactly the texts the sources have today (re-extracted
// here the way `ninja update-translations` does).
#include <QtTest>

#include "TestEnv.h"

namespace {

// One entry of a translation file, after lconvert if it came from gettext.
struct Message
{
    QString context;
    QString source;
    QString translation;
    bool finished = false;

    // The context is part of the key, so the same source text in two contexts counts as two
    // messages.
    QString key() const { return context + QLatin1String(" | ") + source; }
};

// Reads a Qt translation file; gettext catalogues are first turned into one
// by lconvert, so that both kinds are checked by the same code.
QVector<Message> readTs(const QString &path)
{
    QVector<Message> out;
    QFile f(path);
    // An unopenable file gives an empty list, which the callers' emptiness checks turn into a
    // failure.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    QString context;
    Message m;
    // Only start elements matter. A name element sets the context for later messages, and a
    // message element starts a fresh Message. The entry is appended when its translation element
    // is read, so its source must come first.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            m = Message();
            m.context = context;
        } else if (name == QLatin1String("source")) {
            m.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QStringRef type = xml.attributes().value(QLatin1String("type"));
            // Any type attribute, such as "unfinished", makes finished false. Obsolete and
            // vanished entries are dropped entirely.
            m.finished = type.isEmpty();
            m.translation = xml.readElementText();
            if (type != QLatin1String("obsolete") && type != QLatin1String("vanished"))
                out << m;
        }
    }
    // A parse error only warns; the messages read before it are still returned.
    if (xml.hasError())
        qWarning() << path << xml.errorString();
    return out;
}

// Runs a tool in the source directory, so relative source paths resolve, and waits up to 60
// seconds. It returns standard output; standard error goes to errors.
QString run(const QString &program, const QStringList &args, int *status = nullptr, QString *errors = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(TestEnv::sourceDir());
    p.start(program, args);
    if (!p.waitForFinished(60000))
        qWarning() << program << args << "did not finish:" << p.errorString();
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString poFile(const QString &name)
{
    return TestEnv::sourceDir() + QStringLiteral("/po/") + name;
}

// A gettext catalogue or template as a list of messages.
QVector<Message> readPo(const QString &path, const QString &scratch)
{
    // The converted file is named after the input, e.g. zh_CN.po becomes scratch/zh_CN.po.ts.
    // Inputs with the same file name overwrite each other, which is harmless because each is read
    // right after conversion.
    const QString ts = scratch + QLatin1Char('/') + QFileInfo(path).fileName() + QStringLiteral(".ts");
    int status = 0;
    QString errors;
    run(QStringLiteral(LCONVERT), {QStringLiteral("-if"), QStringLiteral("po"), QStringLiteral("-i"), path,
                                   QStringLiteral("-of"), QStringLiteral("ts"), QStringLiteral("-o"), ts},
        &status, &errors);
    // A failed conversion only warns; readTs then finds no file and returns an empty list.
    if (status != 0)
        qWarning() << "lconvert failed on" << path << errors;
    return readTs(ts);
}

QSet<QString> keys(const QVector<Message> &messages)
{
    QSet<QString> out;
    for (const Message &m : messages)
        out.insert(m.key());
    return out;
}

QStringList placeholders(const QString &text)
{
    QStringList out;
    // Matches %N and %LN, e.g. "%1" and "%L2". Sorting lets a translation reorder them, so "%2 of
    // %1" matches "%1 ... %2". Repeats are kept, so a dropped duplicate still differs.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%L?\\d+")).globalMatch(text);
    while (it.hasNext())
        out << it.next().captured();
    out.sort();
    return out;
}

QString sortedLines(QSet<QString> set)
{
    // Sorted so failure messages list the keys in a stable order.
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(QLatin1Char('\n'));
}

// The texts the sources hold today, extracted into the scratch folder.
QString extractTemplate(const QString &scratch)
{
    const QString out = scratch + QStringLiteral("/safedesk.pot");
    // The build passes xgettext's options as one '|'-separated string.
    QStringList args = QStringLiteral(XGETTEXT_ARGS).split(QLatin1Char('|'));
    args << QStringLiteral("--output=") + out;
    const QDir dir(TestEnv::sourceDir() + QLatin1Char('/') + QStringLiteral(POT_SOURCE_DIR));
    // Only top-level *.cpp and *.h files of the source folder, in name order, given relative to
    // the source directory run uses.
    for (const QString &file : dir.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDir::Name))
        args << QStringLiteral(POT_SOURCE_DIR "/") + file;
    int status = 0;
    QString errors;
    run(QStringLiteral(XGETTEXT), args, &status, &errors);
    // On failure the comma expression warns and yields an empty path, which cataloguesAreCurrent
    // reports as "extraction failed".
    return status == 0 ? out : (qWarning() << errors, QString());
}

QString extractLibrary(const QString &scratch)
{
    const QString out = scratch + QStringLiteral("/zuvu_zh_CN.ts");
    QStringList args = QStringLiteral(LUPDATE_ARGS).split(QLatin1Char('|'));
    // lupdate scans the library's source folder and writes a fresh .ts into the scratch folder.
    args << QStringLiteral(TS_SOURCE_DIR) << QStringLiteral("-ts") << out;
    int status = 0;
    QString errors;
    run(QStringLiteral(LUPDATE), args, &status, &errors);
    return status == 0 ? out : (qWarning() << errors, QString());
}

} // namespace

class TestCatalogues : public QObject
{
    Q_OBJECT

private:
    // Holds lconvert's and the extractors' output for the whole run.
    QTemporaryDir m_scratch;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_scratch.isValid()); }

    void everyTextIsTranslated_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::newRow("manager") << poFile(QStringLiteral("zh_CN.po"));
        QTest::newRow("library") << poFile(QStringLiteral("zuvu_zh_CN.ts"));
    }
    void everyTextIsTranslated()
    {
        QFETCH(QString, catalogue);
        // Qt .ts files are read directly; any other catalogue goes through lconvert first.
        const QVector<Message> messages = catalogue.endsWith(QLatin1String(".ts"))
                                              ? readTs(catalogue)
                                              : readPo(catalogue, m_scratch.path());
        QVERIFY2(!messages.isEmpty(), qPrintable(catalogue));
        QStringList unfinished;
        QStringList placeholderMismatch;
        for (const Message &m : messages) {
            // A translation that is empty or only whitespace counts as unfinished even when it
            // carries no type.
            if (!m.finished || m.translation.trimmed().isEmpty())
                unfinished << m.key();
            else if (placeholders(m.source) != placeholders(m.translation))
                placeholderMismatch << m.key() + QLatin1String(" -> ") + m.translation;
        }
        QVERIFY2(unfinished.isEmpty(), qPrintable(QStringLiteral("untranslated or unfinished:\n") + unfinished.join('\n')));
        QVERIFY2(placeholderMismatch.isEmpty(),
                 qPrintable(QStringLiteral("placeholders differ:\n") + placeholderMismatch.join('\n')));
    }

    // gettext's own verdict on the manager's catalogue: valid header and
    // format strings, nothing fuzzy or untranslated.
    void msgfmtCountsNothingUntranslated()
    {
        int status = 0;
        // msgfmt prints its statistics to standard error, which run hands back through its errors
        // argument.
        QString statistics;
        run(QStringLiteral(MSGFMT),
            {QStringLiteral("--check"), QStringLiteral("--statistics"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
             poFile(QStringLiteral("zh_CN.po"))},
            &status, &statistics);
        QVERIFY2(status == 0, qPrintable(statistics));
        QVERIFY2(statistics.contains(QLatin1String("translated message")), qPrintable(statistics));
        // "translated message" must appear, and neither "fuzzy" nor "untranslated" may.
        QVERIFY2(!statistics.contains(QLatin1String("fuzzy")) && !statistics.contains(QLatin1String("untranslated")),
                 qPrintable(statistics));
    }

    // A text added to or dropped from the sources must reach the catalogues.
    void cataloguesAreCurrent_data()
    {
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("keptIsTs");
        const QString scratch = m_scratch.path();
        // Extraction runs once here, and both manager rows compare against the same fresh
        // template.
        const QString pot = extractTemplate(scratch);
        QTest::newRow("manager's template") << pot << poFile(QStringLiteral("safedesk.pot")) << false;
        QTest::newRow("manager's catalogue") << pot << poFile(QStringLiteral("zh_CN.po")) << false;
        QTest::newRow("library") << extractLibrary(scratch) << poFile(QStringLiteral("zuvu_zh_CN.ts")) << true;
    }
    void cataloguesAreCurrent()
    {
        QFETCH(QString, fresh);
        QFETCH(QString, kept);
        QFETCH(bool, keptIsTs);
        QVERIFY2(!fresh.isEmpty(), "extraction failed");
        // Only keys are compared, as sets, so order, duplicates and translation texts do not
        // matter.
        const QSet<QString> now = keys(keptIsTs ? readTs(fresh) : readPo(fresh, m_scratch.path()));
        const QSet<QString> have = keys(keptIsTs ? readTs(kept) : readPo(kept, m_scratch.path()));
        QVERIFY(!now.isEmpty());
        // On a mismatch both differences are listed: keys only the sources have and keys only the
        // kept file has.
        QVERIFY2(now == have,
                 qPrintable(QStringLiteral("run `ninja update-translations`; in the sources only:\n%1\nin %2 only:\n%3")
                                .arg(sortedLines(now - have), kept, sortedLines(have - now))));
    }
};

QTEST_GUILESS_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
