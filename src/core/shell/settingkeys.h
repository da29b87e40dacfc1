#pragma once
// Descriptor tables of the settings files: every key stated once with its
// section, the field of the file's settings struct that holds it (the field's
// initialiser is the default) and what a usable value is. Reading and writing
// a file both walk its table, so a key can neither be read under one name and
// written under another nor get a second default somewhere else.
#include "shell/cipher.h"
#include "shell/inifile.h"

#include <QString>
#include <QStringList>
#include <limits>
#include <span>
#include <variant>

namespace settings {

// What a value must be to replace the default.
enum class Check : quint8 {
    Any,
    Positive, // an integer above 0
    Port,     // 1..65535 written plainly (no sign, no leading zero)
    KeyText,  // printable ASCII without blanks, not empty
    NotEmpty,
    Filler,   // seven copies of one upper-case letter
};

// Where a key's value lives in the struct S (an accessor, so that fields of
// nested structs and array elements can be described too).
template <typename S>
using Field = std::variant<int& (*)(S&), bool& (*)(S&), QString& (*)(S&), QStringList& (*)(S&),
                           MaskTable& (*)(S&)>;

template <typename S>
struct Key
{
    const char16_t* section;
    const char16_t* name;
    Field<S> field;
    Check check = Check::Any;
};

bool passes(Check check, const QString& text);
bool passes(Check check, int value);

// Reads every key of `keys` present in the file into `s`. A present value
// that is unusable keeps the default; it is named in `warnings` when given,
// as a key of `fileName` (never with its value: some keys are secrets).
template <typename S>
void readKeys(const IniFile& ini, std::span<const Key<S>> keys, S& s, QStringList* warnings = nullptr,
              const QString& fileName = {});
// Writes every key of `keys` from `s` (other content of the file is kept).
template <typename S>
void writeKeys(IniFile& ini, std::span<const Key<S>> keys, const S& s);

// ---- implementation

QString invalidWarning(const QString& file, const QString& section, const QString& key);
bool readMask(const QString& text, MaskTable* out);
QString maskText(const MaskTable& mask);
QStringList hostList(const QString& text);

template <typename S>
void readKeys(const IniFile& ini, std::span<const Key<S>> keys, S& s, QStringList* warnings, const QString& fileName)
{
    for (const Key<S>& k : keys) {
        const QString section = QString::fromUtf16(k.section), name = QString::fromUtf16(k.name);
        if (!ini.hasKey(section, name)) continue;
        const QString text = ini.value(section, name);
        bool ok = true;
        if (auto f = std::get_if<int& (*)(S&)>(&k.field)) {
            constexpr int kNotANumber = std::numeric_limits<int>::min();
            const int v = ini.intValue(section, name, kNotANumber);
            ok = v != kNotANumber && passes(k.check, v);
            if (ok) (*f)(s) = v;
        } else if (auto f = std::get_if<bool& (*)(S&)>(&k.field)) {
            (*f)(s) = ini.boolValue(section, name, (*f)(s));
        } else if (auto f = std::get_if<QString& (*)(S&)>(&k.field)) {
            ok = passes(k.check, text);
            if (ok) (*f)(s) = text;
        } else if (auto f = std::get_if<QStringList& (*)(S&)>(&k.field)) {
            (*f)(s) = hostList(text);
        } else if (auto f = std::get_if<MaskTable& (*)(S&)>(&k.field)) {
            ok = readMask(text, &(*f)(s));
        }
        if (!ok && warnings) warnings->append(invalidWarning(fileName, section, name));
    }
}

template <typename S>
void writeKeys(IniFile& ini, std::span<const Key<S>> keys, const S& s)
{
    S v = s; // the accessors hand out references into a struct of their own
    for (const Key<S>& k : keys) {
        const QString section = QString::fromUtf16(k.section), name = QString::fromUtf16(k.name);
        if (auto f = std::get_if<int& (*)(S&)>(&k.field))
            ini.setInt(section, name, (*f)(v));
        else if (auto f = std::get_if<bool& (*)(S&)>(&k.field))
            ini.setBool(section, name, (*f)(v));
        else if (auto f = std::get_if<QString& (*)(S&)>(&k.field))
            ini.setValue(section, name, (*f)(v));
        else if (auto f = std::get_if<QStringList& (*)(S&)>(&k.field))
            ini.setValue(section, name, (*f)(v).join(u','));
        else if (auto f = std::get_if<MaskTable& (*)(S&)>(&k.field))
            ini.setValue(section, name, maskText((*f)(v)));
    }
}

} // namespace settings
