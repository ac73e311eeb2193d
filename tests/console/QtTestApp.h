#pragma once

// One QApplication for the whole test program, made before the first test runs.

#include <QApplication>

#include <gtest/gtest.h>

class QtTestApp : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "console_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            m_app = new QApplication(argc, argv);
    }

private:
    QApplication* m_app = nullptr;
};

inline ::testing::Environment* const qtTestAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestApp);
