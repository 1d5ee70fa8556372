#pragma once
// Where Hushwell's message catalogs are, and gettext for the code that does not link
// wx (the sound engine's messages, hushwell-mix). No GUI code and no wx here.
//
// A catalog is <folder>/<language>/LC_MESSAGES/hushwell.mo. The build puts them in
// build/bin/locale; an installed copy has them in <prefix>/share/locale.

#include <string>

// The message domain of every catalog Hushwell ships.
inline constexpr const char* catalogDomain = "hushwell";

// The folder of the running executable as the kernel knows it (/proc/self/exe), every
// symbolic link resolved: a link to the program elsewhere still names the program's own
// folder. Empty when /proc is not there or the path is cut short.
std::string ExecutableFolder();

// The folder holding the catalogs: beside the executable (the built tree), then
// share/locale one or two levels above it (an installed tree, wherever its prefix
// is), then the prefix this copy was built for. The first that holds any catalog of
// ours wins; with none, the built-for prefix's folder (a missing catalog is English).
std::string CatalogFolder(const std::string& programFolder);

// Binds the gettext domain to folder, in UTF-8, for Tr and TrPlural. The process's
// message language comes from the environment through setlocale, which the caller
// makes (the application through wx, hushwell-mix itself).
void BindCatalogs(const std::string& folder);

// The translation of an English text (the text itself when there is none).
const char* Tr(const char* text) __attribute__((format_arg(1)));
// The translation of the form of one or many that n takes in the user's language.
const char* TrPlural(const char* one, const char* many, unsigned long n) __attribute__((format_arg(1)))
__attribute__((format_arg(2)));

// printf into a string, for translated texts with their values.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
