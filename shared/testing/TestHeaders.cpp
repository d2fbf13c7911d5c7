// The translation unit that carries the tests' shared parse of JUCE's and GoogleTest's headers
// (shared/testing/CMakeLists.txt); it holds no test itself.
