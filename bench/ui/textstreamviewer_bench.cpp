// A 50 MB text stream (a log of 80-character lines, CR LF) indexed by the
// text stream viewer and paged through: 40 pages of 50 lines spread over
// the stream, each line read from the stream and cut into its tokens as
// drawing does (glyphs are not rendered; the measure is one unit a
// character). Against a plain loop over the same bytes in memory: memchr
// for the line breaks into a vector of offsets, and the same pages cut at
// blanks. Ratio: compare the times per iteration of the pair.
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "ui/texteditor/utextstreamviewer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t kTsvBytes = 50u * 1024u * 1024u;
constexpr int kTsvPages = 40;
constexpr int kTsvPageLines = 50;

const std::string& tsvText ()
{
	static const std::string text = [] {
		std::string out;
		out.reserve (kTsvBytes + 128);
		int n = 0;
		while (out.size () < kTsvBytes)
		{
			std::string line = "12:00:" + std::to_string (n % 60) + " take " + std::to_string (n) +
			                   " recorded\tlevel -12.5 dB peak ok";
			line.resize (78, '.');
			out += line;
			out += "\r\n";
			n++;
		}
		return out;
	}();
	return text;
}

void BM_TextStreamViewerIndexAndPage (benchmark::State& state)
{
	const std::string& text = tsvText ();
	auto stream = IPtr<FMemoryStream>::adopt (
	    new FMemoryStream (const_cast<char*> (text.data ()), (int64)text.size ()));
	const std::function<int32 (const char16*)> measure = [] (const char16* t) {
		return (int32)std::char_traits<char16>::length (t);
	};
	int64 tokens = 0;
	for (auto _ : state)
	{
		UTextStreamViewer viewer (URect (0, 0, 800, 600), nullptr);
		viewer.setStream (stream.get ());
		const int32 lines = viewer.countLines ();
		for (int page = 0; page < kTsvPages; page++)
		{
			const int32 first = (int32)((int64)lines * page / kTsvPages);
			for (int32 line = first; line < first + kTsvPageLines && line < lines; line++)
				viewer.readLineTokens (
				    line, [&] (const char16*, int32, bool, int32) { tokens++; }, &measure);
		}
		benchmark::DoNotOptimize (lines);
	}
	benchmark::DoNotOptimize (tokens);
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)text.size ());
}
BENCHMARK (BM_TextStreamViewerIndexAndPage)->Unit (benchmark::kMillisecond);

void BM_PlainLoopSplitAndPage (benchmark::State& state)
{
	const std::string& text = tsvText ();
	int64 tokens = 0;
	for (auto _ : state)
	{
		std::vector<int64> starts {0};
		const char* begin = text.data ();
		const char* end = begin + text.size ();
		for (const char* p = begin; p < end;)
		{
			const void* hit = std::memchr (p, '\n', (size_t)(end - p));
			if (!hit)
				break;
			p = static_cast<const char*> (hit) + 1;
			if (p < end)
				starts.push_back (p - begin);
		}
		const int64 lines = (int64)starts.size ();
		for (int page = 0; page < kTsvPages; page++)
		{
			const int64 first = lines * page / kTsvPages;
			for (int64 line = first; line < first + kTsvPageLines && line < lines; line++)
			{
				const char* p = begin + starts[line];
				const char* stop = line + 1 < lines ? begin + starts[line + 1] : end;
				bool inToken = false;
				for (; p < stop && *p != '\r' && *p != '\n'; p++)
				{
					const bool blank = *p == ' ' || *p == '\t';
					if (!blank && !inToken)
						tokens++;
					inToken = !blank;
				}
			}
		}
		benchmark::DoNotOptimize (starts.data ());
	}
	benchmark::DoNotOptimize (tokens);
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)text.size ());
}
BENCHMARK (BM_PlainLoopSplitAndPage)->Unit (benchmark::kMillisecond);

} // namespace
