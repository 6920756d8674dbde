/* A small program for the child-process tests. Called as
     vdtestchild <output file> <mode> [more arguments...]
   it writes its argument count and every argument, one per line, into the
   output file, then ends at once (mode "exit") or waits until a signal ends
   it (mode "wait"). */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main (int argc, char** argv)
{
	if (argc < 3)
		return 2;
	FILE* out = fopen (argv[1], "w");
	if (!out)
		return 3;
	fprintf (out, "%d\n", argc);
	for (int i = 0; i < argc; i++)
		fprintf (out, "%s\n", argv[i]);
	fclose (out);
	if (strcmp (argv[2], "wait") == 0)
		for (;;)
			pause ();
	return 0;
}
