#pragma once
// Label captions a company may override per form in captiondisplay.cfg.
#include <QMap>
#include <QString>

class QWidget;

// Sets the text of every plain-text QLabel child of `form` whose object name
// matches a key (case-insensitively). Returns how many labels changed.
int applyCaptions(QWidget* form, const QMap<QString, QString>& captions);
// Loads the section named after the form's object name from the program
// directory's captiondisplay.cfg and applies it; nothing happens without one.
int applyCaptionFile(QWidget* form);
