#pragma once

#include <locale.h>

// Numbers in files are written and read in one notation, a decimal point and no grouping,
// whatever the user's locale. The C libraries that handle them (libplist, libical) and strtod,
// printf and sscanf follow the C locale's LC_NUMERIC, which QCoreApplication takes from the
// environment along with the rest; numbers the user sees go through QLocale, which reads the
// environment itself and is not touched here.
namespace NumericLocale {

// Puts the process's LC_NUMERIC back to "C". Called once, right after the QApplication is made,
// before any other thread starts.
void useFileNotation();

// The C notation for the calling thread for the scope's life, whatever the process locale, for
// code that may run where useFileNotation() was not called (a library user, a test) or from any
// thread. Nests.
class FileNotationScope {
public:
    FileNotationScope();
    ~FileNotationScope();
    FileNotationScope(const FileNotationScope &) = delete;
    FileNotationScope &operator=(const FileNotationScope &) = delete;

private:
    locale_t m_previous;
};

} // namespace NumericLocale
