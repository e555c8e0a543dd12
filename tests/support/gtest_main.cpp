#include <gtest/gtest.h>

#include <clocale>

// Every test binary shares this entry point; tests that need GTK initialise
// it themselves (see support/gtk_test.h).
int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
