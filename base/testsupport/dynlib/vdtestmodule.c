/* A small loadable library for the dynamic-library tests. It is built twice:
   as a plain library next to the test program and as the executable of a
   bundle folder; VD_TEST_MODULE_NAME tells the two apart. Plain C, so that
   nothing in it keeps the library from being unloaded. */

static int calls;

const char* vdTestModuleName (void)
{
	return VD_TEST_MODULE_NAME;
}

int vdTestModuleAdd (int a, int b)
{
	return a + b;
}

/* Counts its calls: the count starts again only when the code was unloaded. */
int vdTestModuleCount (void)
{
	return ++calls;
}
