#pragma once
// How the audio engine tells the user about a failure without knowing about
// windows: the main window hands in a reporter that shows message boxes and writes
// to the error log; the command line and the tests hand in their own.

#include <functional>
#include <string>

enum class AudioReportKind {
    MessageBox, // a modal box with the caption, an OK button and the error icon
    ErrorLog,   // the toolkit's error log; the caption is empty
};

using AudioReporter =
    std::function<void(AudioReportKind kind, const std::string& caption, const std::string& text)>;

// Writes each report as one line (or more, for texts with line breaks) to stderr,
// each prefixed with `prefix` and without blanks at its end.
AudioReporter MakeStderrAudioReporter(std::string prefix = "hushwell: ");
