#pragma once

// While one lives, the process's standard error goes nowhere: libxlsxwriter prints its own
// "[ERROR] ..." lines there, and tervixctl says each failure once, in its own words.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved = -1;
};
