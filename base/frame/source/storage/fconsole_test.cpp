/*
 * Checks the console classes with GoogleTest and without a real terminal. RecordingConsole turns
 * drawing calls into strings in call order, so the tests compare whole sequences of output. Queued
 * writes reach it only when FMessenger dispatches, while FConsoleHook draws on it at once.
 * FStdConsole runs over temporary files, whose bytes are read back.
 */
#include "storage/fconsole.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 65001 selects UTF-8. The returned std::string copies the bytes before the local String that
// holds them is destroyed.
std::string consoleUtf8 (const char16* text)
{
	String s (text);
	s.toMultiByte (65001);
	return s.text8 ();
}

// A console that records what is drawn on it, as a list of events.
class RecordingConsole : public FConsole
{
public:
	std::vector<std::string> events;
	std::u16string input;

	int32 write (const char16* text) override
	{
		events.push_back ("write:" + consoleUtf8 (text));
		return String (text).length ();
	}
	using FConsole::write;
	char16 readChar () override
	{
		// Running out of input reads as 0, which also ends a readLine that meets no return.
		if (input.empty ())
			return 0;
		char16 c = input.front ();
		input.erase (0, 1);
		return c;
	}
	// The hook tests rely on this size: a half-full bar is 40 of the 80 columns.
	void getSize (Point& size) override { size = Point (80, 25); }
	void beginLine (int32 line) override { events.push_back ("line:" + std::to_string (line)); }
	void setCursorPosition (const Point& position) override
	{
		events.push_back ("cursor:" + std::to_string (position.x) + "," + std::to_string (position.y));
	}
	int32 swapColors () override
	{
		events.push_back ("swap");
		return FConsole::swapColors ();
	}
};

// Reads back what was written to a temporary file.
std::string consoleContentsOf (FILE* file)
{
	// A C stream needs a flush or a repositioning between writing and reading; rewind also starts
	// the read at the first byte.
	std::fflush (file);
	std::rewind (file);
	std::string text;
	for (int c; (c = std::fgetc (file)) != EOF;)
		text.push_back ((char)c);
	return text;
}

} // namespace

TEST (FConsoleTest, WritesOfAnyThreadWaitForTheMainLoop)
{
	FMessenger* messenger = FMessenger::instance ();
	ASSERT_NE (messenger, nullptr);
	IPtr<RecordingConsole> console = IPtr<RecordingConsole>::adopt (new RecordingConsole);
	EXPECT_EQ (console->writeText8 ("hello"), 0);
	console->writeText8 ("");
	console->writeText8 (nullptr);
	// Nothing is drawn before the dispatch, and the empty and null texts leave no event even after
	// it.
	EXPECT_TRUE (console->events.empty ());
	messenger->dispatchPending ();
	EXPECT_EQ (console->events, (std::vector<std::string>{"write:hello"}));

	// Through the interface, and withdrawn when the console goes first.
	void* face = nullptr;
	ASSERT_EQ (console->queryInterface (IConsole::iid, &face), kResultOk);
	auto* asInterface = static_cast<IConsole*> (face);
	EXPECT_EQ (asInterface->write ("x"), kResultOk);
	asInterface->release ();
	{
		// The last reference goes while the write is still queued, so the dispatch below must not
		// reach the deleted console.
		auto* doomed = new RecordingConsole;
		doomed->writeText8 ("never");
		doomed->release ();
	}
	EXPECT_TRUE (messenger->hasPending ());
	messenger->dispatchPending ();
	EXPECT_EQ (console->events, (std::vector<std::string>{"write:hello", "write:x"}));

	IPtr<FMessage> empty = IPtr<FMessage>::adopt (new FMessage (FConsole::kDeferWrite));
	EXPECT_EQ (console->handleMessage (empty.get ()), -1);
	IPtr<FMessage> other = IPtr<FMessage>::adopt (new FMessage ("Other"));
	EXPECT_EQ (console->handleMessage (other.get ()), 0);
}

TEST (FConsoleTest, ColoursSwapAndLinesReadUpToAReturn)
{
	RecordingConsole console;
	// One swap leaves text 0 on background 7, so the console must start with 7 on 0.
	EXPECT_EQ (console.swapColors (), 7);
	EXPECT_EQ (console.getTextColor (), 0);
	EXPECT_EQ (console.getBackgroundColor (), 7);

	console.input = u"ab\rcd";
	String line (u"old");
	console.readLine (line);
	EXPECT_EQ (consoleUtf8 (line.text16 ()), "ab");
	// The first read consumed the return, so this one starts at c and ends when the input runs
	// dry.
	console.readLine (line);
	EXPECT_EQ (consoleUtf8 (line.text16 ()), "cd");
}

TEST (FConsoleHookTest, BarTextLineAndSpinner)
{
	IPtr<RecordingConsole> console = IPtr<RecordingConsole>::adopt (new RecordingConsole);
	{
		FConsoleHook bar (console.get (), FConsoleHook::kBar, u"Copy");
		bar.setMaximum (200);
		bar.setValue (100);
		std::string forty;
		for (int i = 0; i < 40; i++)
			forty += "\xE2\x96\x88";
		// 100 of 200 fills 40 of the 80 columns. The seven characters of the percentage are
		// centred at (80 - 7) / 2 = 36, inside the filled part, so the colours are swapped around
		// them. The constructor and setMaximum must not add an event of their own.
		EXPECT_EQ (console->events, (std::vector<std::string>{"line:0", "write:" + forty, "cursor:36,0", "swap",
		                                                      "write:50.00 %", "swap"}));
		console->events.clear ();
		bar.setValue (20); // the percentage column lies outside a 10 % bar
		EXPECT_EQ (console->events.back (), "write:10.00 %");
		EXPECT_NE (console->events[console->events.size () - 2], "swap");
	}

	console->events.clear ();
	{
		FConsoleHook line (console.get (), FConsoleHook::kTextLine, u"Saving");
		line.setMaximum (4);
		line.begin ();
		line.setText (u"take 1");
		line.advance (1);
		line.end ();
		EXPECT_EQ (console->events, (std::vector<std::string>{
		                                "line:0", "write:(0.00 %) Saving ...", "line:0",
		                                "write:(0.00 %) Saving take 1...", "line:0",
		                                "write:(25.00 %) Saving take 1...", "line:0", "write:(100.00 %) Saving ..."}));
	}

	console->events.clear ();
	{
		FConsoleHook spinner (console.get (), FConsoleHook::kSpinner, nullptr);
		std::string drawn;
		// Advancing by 0 still turns the spinner: nine steps are two rounds of its four characters
		// and one more.
		for (int i = 0; i < 9; i++)
			spinner.advance (0);
		for (const std::string& event : console->events)
			if (event.rfind ("write:", 0) == 0)
				drawn += event.substr (6);
		EXPECT_EQ (drawn, "|/-\\|/-\\|");
		EXPECT_EQ (console->events[0], "cursor:0,0");
	}
}

TEST (FStdConsoleTest, WritesUtf8AndReadsCharacters)
{
	FILE* out = std::tmpfile ();
	FILE* in = std::tmpfile ();
	ASSERT_TRUE (out && in);
	std::fputs ("q\rz", in);
	std::rewind (in);
	{
		IPtr<FStdConsole> console = IPtr<FStdConsole>::adopt (new FStdConsole (out, in));
		EXPECT_TRUE (console->isOpen ());
		EXPECT_FALSE (console->isTerminal ());
		Point size;
		console->getSize (size);
		EXPECT_EQ (size, Point (80, 25));
		EXPECT_EQ (console->write (u"\u00E9t\u00E9"), 5); // bytes of the UTF-8 text
		EXPECT_EQ (console->write (u""), 0);
		EXPECT_EQ (console->printf (u"%d-%s", 7, u"x"), 3);
		console->beginLine (3); // not a terminal: a new plain line
		console->setCursorPosition (Point (10, 3));
		console->newLine ();
		// The literal is split because the hex escape would otherwise take the 7 as another digit.
		// The two line ends come from beginLine and newLine; setCursorPosition writes nothing to a
		// plain file.
		EXPECT_EQ (consoleContentsOf (out), "\xC3\xA9t\xC3\xA9" "7-x\n\n");
		String line;
		console->readLine (line);
		EXPECT_EQ (consoleUtf8 (line.text16 ()), "q");
		EXPECT_EQ (console->readChar (), u'z');
		EXPECT_EQ (console->readChar (), 0);
	}
	std::fclose (out);
	std::fclose (in);

	IPtr<FStdConsole> closed = IPtr<FStdConsole>::adopt (new FStdConsole (nullptr, nullptr));
	EXPECT_FALSE (closed->isOpen ());
	EXPECT_EQ (closed->write (u"lost"), 0);
	EXPECT_EQ (closed->printf (u"%d", 1), 0);
	EXPECT_EQ (closed->readChar (), 0);
	// Starts non-zero, so the expected 0 by 0 shows that getSize wrote it.
	Point size (5, 5);
	closed->getSize (size);
	EXPECT_EQ (size, Point (0, 0));
}
