/*
 * Checks the viewer, its keyword list and its controller against byte streams built in memory.
 * Line indexing is tested on its own through a static call; token cutting uses a measure of fixed
 * width, so pen positions can be worked out by hand. The sizing and search test puts the viewer in
 * a real scroll view, because height and scroll position depend on the parent. The controller test
 * queues the answer of a file dialog first and then presses the value that opens the dialog.
 */
#include "ui/texteditor/utextstreamviewer.h"

#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/uvalue.h"
#include "ui/views/uscrollview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

IPtr<FMemoryStream> streamOf (const std::string& bytes)
{
	// Writing leaves the position behind the last byte, so the stream is rewound before a reader
	// gets it.
	auto stream = adoptPtr (new FMemoryStream);
	int32 written = 0;
	stream->write (bytes.data (), (int32)bytes.size (), &written);
	stream->rewind ();
	return stream;
}

std::vector<int64> startsOf (const std::string& bytes)
{
	std::vector<int64> starts;
	// The temporary stream lives until the end of this statement, which is as long as the indexing
	// needs it.
	UTextStreamViewer::indexLines (*streamOf (bytes), starts);
	return starts;
}

TEST (TextStreamViewer, IndexesEveryKindOfLineBreak)
{
	// A break starts a new line if bytes follow it: "A\r\n" has one line, and in "\n\n" the second
	// break adds none. In the first case the bytes after CR LF, LF and LF are at 3, 5 and 6.
	const struct
	{
		std::string bytes;
		std::vector<int64> starts;
	} cases[] = {
	    {"A\r\nB\n\nC", {0, 3, 5, 6}},
	    {"A\r\rB", {0, 2, 3}},
	    {"A\n\rB", {0, 3}},
	    {"A\r\n", {0}},
	    {"", {0}},
	    {"\n\n", {0, 1}},
	    {"x\ry\n", {0, 2}},
	};
	for (const auto& c : cases)
		EXPECT_EQ (startsOf (c.bytes), c.starts) << testing::PrintToString (c.bytes);
	// Breaks across the reader's 10240-byte blocks.
	std::string wide (10239, 'a');
	// The CR is byte 10239, the last of the first block, and the LF is byte 10240, the first of
	// the next. They must still count as one break, so "b" starts a line at 10241.
	wide += "\r\nb";
	EXPECT_EQ (startsOf (wide), (std::vector<int64>{0, 10241}));
}

TEST (TextStreamViewer, CutsLinesIntoTokensAndMarksKeywords)
{
	uitest::HeadlessScope scope;
	auto stream = streamOf ("abc12 d.e\r\n\tif x");
	UTextStreamViewer viewer (URect (0, 0, 200, 100), nullptr);
	viewer.setStream (stream.get ());
	const char8* words[] = {"d", "if", nullptr};
	// The local pointer is released at the end of this statement; the viewer's counted reference
	// keeps the list alive.
	viewer.setKeywordList (adoptPtr (new UKeywordList (words)).get ());
	const std::function<int32 (const char16*)> measure = [] (const char16* text) {
		return (int32)std::char_traits<char16>::length (text) * 10; // 10 pixels a character
	};
	struct Token
	{
		std::u16string text;
		bool keyword;
		int32 x;
		bool operator== (const Token&) const = default;
	};
	std::vector<Token> tokens;
	auto sink = [&] (const char16* text, int32 length, bool keyword, int32 x) {
		tokens.push_back ({std::u16string (text, length), keyword, x});
	};
	// The pen starts at 10, "abc" moves it to 40 and "12" to 60, and the space puts "d" at 70.
	// Letters and digits form separate tokens, so "d" matches the keyword although "." and "e"
	// touch it.
	viewer.readLineTokens (0, sink, &measure);
	// indent 1: the first token starts one space in.
	EXPECT_EQ (tokens, (std::vector<Token>{{u"abc", false, 10},
	                                        {u"12", false, 40},
	                                        {u"d", true, 70},
	                                        {u".", false, 80},
	                                        {u"e", false, 90}}));
	tokens.clear ();
	viewer.readLineTokens (1, sink, &measure);
	// The tab moves the pen by 40, four characters at this measure: 10 for the indent plus 40 puts
	// "if" at 50.
	EXPECT_EQ (tokens, (std::vector<Token>{{u"if", true, 50}, {u"x", false, 80}}));
	EXPECT_FALSE (viewer.getKeywordList ()->contains (u"D"));
}

TEST (TextStreamViewer, SizesToItsLinesAndFindsText)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	std::string text;
	for (int i = 0; i < 100; i++)
		text += "line " + std::to_string (i) + "\n";
	auto stream = streamOf (text);
	IPtr<UScrollView> scroller = adoptPtr (new UScrollView (URect (0, 0, 400, 600), 0x93, nullptr, 0));
	auto* viewer = new UTextStreamViewer (URect (0, 0, 400, 600), nullptr);
	scroller->setClientView (viewer);
	viewer->setStream (stream.get ());
	// The size takes the parent's client area as its minimum, so the viewer is placed in the
	// scroll view first.
	viewer->updateSize ();
	EXPECT_EQ (viewer->countLines (), 100);
	EXPECT_EQ (viewer->getHeight (), std::max (101 * 14, viewer->getParent ()->getHeight ()));
	EXPECT_GE (viewer->getWidth (), UTextStreamViewer::kMinimumWidth);

	EXPECT_TRUE (viewer->findText (u"line 42", 0));
	// As far toward line 42 as the scroll range reaches.
	const int32 wanted = 42 * 14 / std::max (1, scroller->getVerticalStep ());
	EXPECT_EQ (scroller->getVerticalPosition (), std::min (wanted, scroller->getVerticalValue ()->getMax ()));
	EXPECT_GT (scroller->getVerticalPosition (), 0);
	EXPECT_FALSE (viewer->findText (u"line 42", 43));
	EXPECT_FALSE (viewer->findText (u"LINE", 0)); // case-sensitive
	UTextStreamViewer empty (URect (0, 0, 10, 10), nullptr);
	EXPECT_FALSE (empty.findText (u"x", 0));
	// Without a stream the index still holds one line start.
	EXPECT_EQ (empty.countLines (), 1);
}

TEST (TextStreamViewer, ControllerSavesTheStreamAndReportsAFailedSave)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	auto stream = streamOf ("notes\r\n");
	IPtr<UTextEditController> editor = adoptPtr (new UTextEditController (stream.get ()));
	IPtr<UView> view = adoptPtr (editor->createEditView ("editView", URect (0, 0, 300, 200)));
	ASSERT_NE (view, nullptr);
	ASSERT_NE (editor->getViewer (), nullptr);
	EXPECT_EQ (editor->getViewer ()->getStream (), stream.get ());
	EXPECT_EQ (editor->createEditView ("other", URect (0, 0, 1, 1)), nullptr);

	const std::filesystem::path target = scope.root () / "saved.txt";
	// The answer has to be queued before the value is pressed, because the dialog is asked for
	// during that call.
	HeadlessServices::queueFileDialogAnswer ({String (target.string ().c_str ()).text16 ()});
	editor->findValue ("saveFile")->setValueAndNotify (1);
	EXPECT_FALSE (editor->didLastSaveFail ());
	std::ifstream in (target, std::ios::binary);
	EXPECT_EQ (std::string (std::istreambuf_iterator<char> (in), {}), "notes\r\n");
	EXPECT_EQ (HeadlessServices::getFileDialogs ().back ().mode, 2);

	// A file that cannot be made is reported, not claimed as saved.
	const std::filesystem::path blocked = scope.root () / "plain-file";
	std::ofstream (blocked) << "x";
	// The parent of this path is a regular file, so nothing can be created below it.
	HeadlessServices::queueFileDialogAnswer ({String ((blocked / "inside.txt").string ().c_str ()).text16 ()});
	editor->findValue ("saveFile")->setValueAndNotify (1);
	EXPECT_TRUE (editor->didLastSaveFail ());

	// Opening shows the chosen file.
	std::ofstream (scope.root () / "other.txt") << "one\ntwo\nthree";
	HeadlessServices::queueFileDialogAnswer ({String ((scope.root () / "other.txt").string ().c_str ()).text16 ()});
	editor->findValue ("openFile")->setValueAndNotify (1);
	EXPECT_EQ (editor->getViewer ()->countLines (), 3);
	// Opening replaces the controller's stream as well as the text in the viewer.
	EXPECT_NE (editor->getStream (), stream.get ());
}

} // namespace
