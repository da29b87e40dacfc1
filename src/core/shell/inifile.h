#pragma once
// Order-preserving INI file. The settings files are hand-edited and shared
// with installers, so reading must behave like the classic Windows profile
// functions (case-insensitive names, values taken whole, no escapes) and
// writing must leave everything it did not change as it was: comments,
// order, spelling of names. Files are read as UTF-8 when they are valid UTF-8
// (with or without BOM), otherwise as GB18030, and written as UTF-8 without
// BOM with CRLF line ends.
#include <QList>
#include <QString>
#include <QStringList>

class IniFile
{
public:
    IniFile() = default;
    // Loads the file if it exists; an absent file gives an empty one with this path.
    explicit IniFile(const QString& path);

    // Replaces the content with the file's. False (content empty, path kept)
    // when the file is absent or cannot be read.
    bool load(const QString& path);
    // Writes through a temporary file that replaces the old one only when complete.
    bool save() const;
    bool saveAs(const QString& path) const;
    // Like saveAs, for files that hold secrets: the file is readable and
    // writable by its owner only from the moment it appears.
    bool saveOwnerOnly(const QString& path) const;
    QString path() const { return m_path; }
    // Why the last load or save failed.
    QString errorString() const { return m_error; }

    QStringList sections() const;
    QStringList keys(const QString& section) const;
    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;

    QString value(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal, or hexadecimal after "$" or "0x"; `def` when absent or not a number.
    int intValue(const QString& section, const QString& key, int def) const;
    // "0"/"false" false, any other integer or "true" true; `def` otherwise.
    bool boolValue(const QString& section, const QString& key, bool def) const;

    void setValue(const QString& section, const QString& key, const QString& value);
    void setInt(const QString& section, const QString& key, int value);
    void setBool(const QString& section, const QString& key, bool value);
    void eraseSection(const QString& section);
    void removeKey(const QString& section, const QString& key);

    // The text save() writes.
    QString toText() const;
    // Replaces the content by parsed text (used by load and by tests).
    void parse(const QString& text);

private:
    struct Line
    {
        QString raw; // as read; empty for lines made by setValue
        QString key; // empty for comments, blank and other lines
        QString value;
        bool isEntry() const { return !key.isEmpty(); }
    };
    struct Section
    {
        QString name;
        QString header; // the "[name]" line as read
        QList<Line> lines;
    };

    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    static const Line* findLine(const Section& s, const QString& key);
    bool writeTo(const QString& path, bool ownerOnly) const;

    QString m_path;
    mutable QString m_error;
    QList<Line> m_preamble; // lines before the first section
    QList<Section> m_sections;
};
