/*
 * Keeps an INI file as ordered lines, each with its raw text and any parsed key and value, grouped
 * into sections after a preamble. Lookups use case-insensitive first matches. Edits clear a line's
 * raw text, so toText rebuilds only that line and writes every other line back as it was read.
 * writeTo saves through a temporary file.
 */
#include "shell/inifile.h"

#include "shell/convert.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString decodeFile(const QByteArray& data)
{
    QByteArray bytes = data;
    // A BOM means UTF-8 and is dropped. Otherwise a strict UTF-8 decode is tried first, then
    // GB18030, and Latin-1 only when that codec is not available.
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // Files written by Windows tools are in the ANSI code page of a Chinese workstation.
    QStringDecoder gbk("GB18030");
    if (gbk.isValid()) return gbk.decode(bytes);
    return QString::fromLatin1(bytes);
}

} // namespace

IniFile::IniFile(const QString& path)
{
    // An absent file is not an error: the object stays empty with its path set, so a later save
    // creates the file.
    if (QFile::exists(path))
        load(path);
    else
        m_path = path;
}

bool IniFile::load(const QString& path)
{
    m_path = path;
    // The content is cleared before the open, so a failed load leaves an empty object with the new
    // path.
    m_preamble.clear();
    m_sections.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = f.errorString();
        return false;
    }
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        m_error = f.errorString();
        return false;
    }
    parse(decodeFile(data));
    m_error.clear();
    return true;
}

void IniFile::parse(const QString& text)
{
    m_preamble.clear();
    m_sections.clear();
    QString normalized = text;
    normalized.replace(u"\r\n"_s, u"\n"_s);
    // CRLF pairs are replaced first, so each line end becomes one break, not two.
    normalized.replace(u'\r', u'\n');
    QStringList lines = normalized.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the final line end

    Section* current = nullptr;
    for (const QString& raw : std::as_const(lines)) {
        const QString t = raw.trimmed();
        if (t.startsWith(u'[')) {
            qsizetype close = t.indexOf(u']');
            // Without a closing bracket the rest of the line is the name, and "[ a ]" gives "a".
            const QString name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
            // A repeated header continues the first section of that name, the
            // way the profile functions only ever see the first one.
            current = findSection(name);
            if (!current) {
                // Only the first header's raw text is kept, so a save writes a later duplicate's
                // lines under the first header.
                m_sections.append(Section{name, raw, {}});
                current = &m_sections.last();
            }
            continue;
        }
        Line line{raw, {}, {}};
        // Preamble lines, blank lines and comments keep only their raw text and are never entries.
        if (current && !t.isEmpty() && !t.startsWith(u';') && !t.startsWith(u'#')) {
            const qsizetype eq = t.indexOf(u'=');
            // eq must be above 0: "=x" has no key and stays raw, and "a=b=c" gives key "a" and
            // value "b=c".
            if (eq > 0) {
                line.key = t.left(eq).trimmed();
                line.value = t.mid(eq + 1).trimmed();
            }
        }
        (current ? current->lines : m_preamble).append(line);
    }
}

QString IniFile::toText() const
{
    QString out;
    auto put = [&out](const QString& s) {
        out += s;
        out += u"\r\n"_s;
    };
    for (const Line& l : m_preamble)
        put(l.raw);
    for (const Section& s : m_sections) {
        // Sections created by setValue have no header text, so one is built from the name.
        put(s.header.isEmpty() ? u"["_s + s.name + u"]"_s : s.header);
        // A line with a key but no raw text was added or changed by setValue and is rebuilt as
        // key=value. Blank lines that setValue adds go out empty.
        for (const Line& l : s.lines)
            put(l.raw.isEmpty() && l.isEntry() ? l.key + u"="_s + l.value : l.raw);
    }
    return out;
}

bool IniFile::save() const
{
    return saveAs(m_path);
}

bool IniFile::saveAs(const QString& path) const
{
    return writeTo(path, false);
}

bool IniFile::saveOwnerOnly(const QString& path) const
{
    return writeTo(path, true);
}

bool IniFile::writeTo(const QString& path, bool ownerOnly) const
{
    if (path.isEmpty()) {
        m_error = u"no file name"_s;
        return false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = f.errorString();
        return false;
    }
    // Set on the temporary file, so the secret is never readable by others,
    // not even for the moment between writing and renaming.
    if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_error = f.errorString();
        f.cancelWriting();
        return false;
    }
    const QByteArray bytes = toText().toUtf8();
    // A short write or a failed commit cancels, so an existing file at the path is left as it was.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        m_error = f.errorString();
        f.cancelWriting();
        return false;
    }
    m_error.clear();
    return true;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const Section& s : m_sections)
        if (sameName(s.name, name)) return &s;
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    for (Section& s : m_sections)
        if (sameName(s.name, name)) return &s;
    return nullptr;
}

const IniFile::Line* IniFile::findLine(const Section& s, const QString& key)
{
    for (const Line& l : s.lines)
        if (l.isEntry() && sameName(l.key, key)) return &l;
    return nullptr;
}

QStringList IniFile::sections() const
{
    QStringList out;
    out.reserve(m_sections.size());
    for (const Section& s : m_sections)
        out.append(s.name);
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const Section* s = findSection(section);
    if (!s) return out;
    for (const Line& l : s->lines) {
        if (!l.isEntry()) continue;
        // Keys are deduplicated case-insensitively and keep their first spelling: "Port" followed
        // by "PORT" lists only "Port".
        bool seen = false;
        for (const QString& k : std::as_const(out))
            if (sameName(k, l.key)) seen = true;
        if (!seen) out.append(l.key);
    }
    return out;
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    return s && findLine(*s, key);
}

QString IniFile::value(const QString& section, const QString& key, const QString& def) const
{
    const Section* s = findSection(section);
    const Line* l = s ? findLine(*s, key) : nullptr;
    return l ? l->value : def;
}

int IniFile::intValue(const QString& section, const QString& key, int def) const
{
    // The presence check comes first, so an absent key returns def without any parse.
    if (!hasKey(section, key)) return def;
    return parseIntText(value(section, key)).value_or(def);
}

bool IniFile::boolValue(const QString& section, const QString& key, bool def) const
{
    if (!hasKey(section, key)) return def;
    const QString v = value(section, key);
    // An integer decides first, so "2" is true. "TRUE" matches case-insensitively, and "yes" falls
    // back to def.
    if (const auto n = parseIntText(v)) return *n != 0;
    if (sameName(v, u"true"_s)) return true;
    if (sameName(v, u"false"_s)) return false;
    return def;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // A line break in a value would start a new line in the file and change its meaning.
    QString v = value;
    // "a\nb" is stored as "a b".
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    v = v.trimmed();
    const QString k = key.trimmed();
    // An empty key could never be found again, because only lines with a key count as entries.
    if (k.isEmpty()) return;

    Section* s = findSection(section);
    if (!s) {
        auto isBlank = [](const Line& l) { return !l.isEntry() && l.raw.trimmed().isEmpty(); };
        // A new section gets one blank line before it, unless the line before it (the last line of
        // the last section, or of the preamble) is already blank.
        const bool needBlank = (!m_sections.isEmpty() && !m_sections.last().lines.isEmpty() &&
                                !isBlank(m_sections.last().lines.last())) ||
                               (m_sections.isEmpty() && !m_preamble.isEmpty() && !isBlank(m_preamble.last()));
        if (needBlank) (m_sections.isEmpty() ? m_preamble : m_sections.last().lines).append(Line{});
        m_sections.append(Section{section.trimmed(), {}, {}});
        s = &m_sections.last();
    }
    for (Line& l : s->lines) {
        if (l.isEntry() && sameName(l.key, k)) {
            // An unchanged value keeps its raw line with its spacing. A changed one drops the raw
            // text so that toText rebuilds the line.
            if (l.value != v) {
                l.value = v;
                l.raw.clear();
            }
            return;
        }
    }
    // Behind the last entry, so blank lines and comments that end the section stay at its end.
    qsizetype at = 0;
    for (qsizetype i = 0; i < s->lines.size(); ++i)
        if (s->lines[i].isEntry()) at = i + 1;
    // For lines [a=1, ;note, blank] the key goes in at index 1. With no entries yet, it goes at
    // index 0, above any comments.
    s->lines.insert(at, Line{{}, k, v});
}

void IniFile::setInt(const QString& section, const QString& key, int value)
{
    setValue(section, key, QString::number(value));
}

void IniFile::setBool(const QString& section, const QString& key, bool value)
{
    setValue(section, key, value ? u"1"_s : u"0"_s);
}

void IniFile::eraseSection(const QString& section)
{
    // Every section whose name matches case-insensitively is removed, together with all its lines.
    m_sections.removeIf([&](const Section& s) { return sameName(s.name, section); });
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    // Every entry with that key in the first matching section is removed, duplicates included.
    // Comments stay.
    if (Section* s = findSection(section))
        s->lines.removeIf([&](const Line& l) { return l.isEntry() && sameName(l.key, key); });
}
