// A loadable module with one C entry point, for the library-loading tests.
extern "C" __attribute__((visibility("default"))) int tdv_test_add(int a, int b)
{
    return a + b;
}
