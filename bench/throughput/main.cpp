// Runs the throughput benchmarks and prints, after Google Benchmark's own
// table, the ratios of each measured form to its references.
//
// Every benchmark runs in a process of its own: the binary starts itself once
// per benchmark (a filter matching that name alone) and collects the times the
// child prints. A large archive read leaves the allocator's and the pool's
// state behind it, and what ran before changed the speed of what ran after;
// apart, each form starts from a fresh process. Benchmarks whose names begin
// with "InOneProcess/" are the exception: they measure exactly that effect, so
// they run together in one child, in the order they were registered.
// --in-process runs everything in this process instead (one process for all).
#include "ratios.h"
#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kTimeMark = "@vdtime ";
constexpr const char* kChildFlag = "--vd-child";
constexpr const char* kInProcessFlag = "--in-process";
constexpr const char* kOneProcessGroup = "InOneProcess/";

void printRatios (const std::map<std::string, double>& times)
{
	std::printf ("\nRatios (reference CPU time / measured CPU time; > 1 is faster than the reference)\n");
	for (const RatioRow& row : RatioRows::all ())
	{
		auto m = times.find (row.measured), r = times.find (row.reference);
		if (m == times.end () || r == times.end () || m->second <= 0)
			continue;
		std::printf ("  %-58s %8.2f\n", row.label.c_str (), r->second / m->second);
	}
}

// A regular expression matching exactly the given text.
std::string exactly (const std::string& text)
{
	std::string out = "^";
	for (char c : text)
	{
		if (std::strchr ("\\^$.|?*+()[]{}", c))
			out += '\\';
		out += c;
	}
	return out + "$";
}

// Quoted for the shell (single quotes, embedded ones closed and reopened).
std::string quoted (const std::string& text)
{
	std::string out = "'";
	for (char c : text)
	{
		if (c == '\'')
			out.append ("'\\''");
		else
			out.push_back (c);
	}
	out.push_back ('\'');
	return out;
}

std::string selfPath ()
{
	char path[4096];
	const ssize_t n = readlink ("/proc/self/exe", path, sizeof (path) - 1);
	if (n <= 0)
		return {};
	return std::string (path, static_cast<size_t> (n));
}

// Runs a command and hands each line of its output to the callback; answers
// whether it ended well.
template <class Line>
bool eachLine (const std::string& command, Line line)
{
	std::FILE* pipe = popen (command.c_str (), "r");
	if (!pipe)
		return false;
	char buffer[8192];
	while (std::fgets (buffer, sizeof (buffer), pipe))
		line (std::string (buffer));
	return pclose (pipe) == 0;
}

// The parent: lists the benchmarks the arguments select and runs each (or each
// group of one-process benchmarks) in a child of its own.
int runApart (const std::string& self, const std::string& passed)
{
	std::vector<std::string> names;
	if (!eachLine (quoted (self) + " " + kChildFlag + " --benchmark_list_tests=true" + passed, [&] (std::string l) {
		    while (!l.empty () && (l.back () == '\n' || l.back () == '\r'))
			    l.pop_back ();
		    if (!l.empty ())
			    names.push_back (l);
	    }))
		return 1;
	std::vector<std::string> filters;
	bool groupTaken = false;
	for (const std::string& name : names)
	{
		if (name.rfind (kOneProcessGroup, 0) == 0)
		{
			if (!groupTaken)
				filters.push_back (std::string ("^") + kOneProcessGroup);
			groupTaken = true;
			continue;
		}
		filters.push_back (exactly (name));
	}
	std::map<std::string, double> times;
	bool first = true, failed = false;
	for (const std::string& filter : filters)
	{
		std::string command = quoted (self) + " " + kChildFlag + passed + " " + quoted ("--benchmark_filter=" + filter);
		if (!first)
			command += " 2>/dev/null"; // the context header once
		const bool ok = eachLine (command, [&] (const std::string& l) {
			// The console's colour codes may stand before the mark.
			const size_t mark = l.find (kTimeMark);
			if (mark != std::string::npos)
			{
				const std::string rest = l.substr (mark + std::strlen (kTimeMark));
				const size_t tab = rest.rfind ('\t');
				if (tab != std::string::npos)
					times[rest.substr (0, tab)] = std::strtod (rest.c_str () + tab + 1, nullptr);
				return;
			}
			if (!first && (l.find ("-----") != std::string::npos || l.find ("Benchmark ") != std::string::npos ||
			               l.find_first_not_of (" \r\n\x1b[m") == std::string::npos))
				return; // the table header once, no blank lines
			std::fputs (l.c_str (), stdout);
			std::fflush (stdout);
		});
		failed = failed || !ok;
		first = false;
	}
	printRatios (times);
	return failed ? 1 : 0;
}

} // namespace

int main (int argc, char** argv)
{
	bool child = false, inProcess = false;
	std::string passed;
	std::vector<char*> args;
	for (int i = 0; i < argc; i++)
	{
		if (i > 0 && std::strcmp (argv[i], kChildFlag) == 0)
			child = true;
		else if (i > 0 && std::strcmp (argv[i], kInProcessFlag) == 0)
			inProcess = true;
		else
		{
			args.push_back (argv[i]);
			if (i > 0)
				passed.append (" ").append (quoted (argv[i]));
		}
	}
	if (!child && !inProcess)
	{
		const std::string self = selfPath ();
		if (!self.empty ())
			return runApart (self, passed);
	}
	int count = static_cast<int> (args.size ());
	args.push_back (nullptr);
	benchmark::Initialize (&count, args.data ());
	if (benchmark::ReportUnrecognizedArguments (count, args.data ()))
		return 1;
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks (&reporter);
	if (child)
	{
		for (const auto& [name, time] : reporter.times)
			std::printf ("\n%s%s\t%.17g\n", kTimeMark, name.c_str (), time);
	}
	else
		printRatios (reporter.times);
	benchmark::Shutdown ();
	return 0;
}
