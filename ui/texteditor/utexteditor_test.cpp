// The text editor buffer's stored forms: both binary versions, the attribute
// form with its legacy keys, copies, and damaged input.
#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmbuffer.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/texteditor/utexteditor.h"

#include <gtest/gtest.h>

namespace
{

// A body archive of a chosen class version: the buffer's body alone, as a
// record's reader hands it over.
class TextBufferBodyArchive : public FArchive
{
public:
	// The chosen version is set in the body, after the FArchive constructor has run, so that load
	// and store meet it from their first call.
	TextBufferBodyArchive (FStream* stream, bool writing, int32 classVersion) : FArchive (stream, writing)
	{
		version = classVersion;
	}
	// All four overrides report failure, so a body that tried to nest an object or a class header
	// would get false or null here instead of a record.
	bool writeObjectEx (CmObject*, bool) override { return false; }
	CmObject* readObjectEx (const char8*, bool) override { return nullptr; }
	bool writeClassHeader (const MetaClass*) override { return false; }
	const MetaClass* readClassHeader () override { return nullptr; }
};

// Stores at version 1 and rewinds, so the caller can read from the first byte. A failed store is
// reported but does not stop the test, and the stream comes back in either case, owned by the
// returned pointer.
IPtr<FMemoryStream> textBufferStored (UTextEditorBuffer& buffer)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	TextBufferBodyArchive archive (stream.get (), true, 1);
	EXPECT_TRUE (buffer.store (archive));
	stream->rewind ();
	return stream;
}

TEST (UTextEditorBuffer, BinaryVersionOneKeepsTextWidthAndCursor)
{
	// The width is part of what must survive, so each round checks the 16-bit and the byte text
	// together: the form not in use has to match as well.
	for (bool wide : {true, false})
	{
		UTextEditorBuffer buffer;
		if (wide)
			buffer.setText (u"Take 3: bass \u00e9 drums");
		else
			buffer.setBytes ("tape hiss\r\nnote", 15);
		// Position 7 lies inside both texts. The byte text counts 9 + 2 + 4 = 15 bytes, its
		// terminator left out.
		buffer.setCursor (7);
		IPtr<FMemoryStream> stream = textBufferStored (buffer);

		UTextEditorBuffer loaded;
		TextBufferBodyArchive archive (stream.get (), false, 1);
		ASSERT_TRUE (loaded.load (archive)) << wide;
		EXPECT_EQ (loaded.isWide (), wide);
		EXPECT_EQ (loaded.getText16 (), buffer.getText16 ());
		EXPECT_EQ (loaded.getBytes (), buffer.getBytes ());
		EXPECT_EQ (loaded.getCursor (), 7);

		// clone hands over a reference of its own, which the pointer adopts and releases.
		auto copy = IPtr<UTextEditorBuffer>::adopt (loaded.clone ());
		EXPECT_EQ (copy->getText16 (), buffer.getText16 ());
		EXPECT_EQ (copy->getCursor (), 7);
	}

	// Through an object record of the archive as well.
	UTextEditorBuffer buffer;
	buffer.setText (u"record");
	buffer.setCursor (2);
	FMemoryStream stream;
	{
		FNewArchive archive (&stream, true);
		ASSERT_TRUE (archive.writeObject (&buffer));
	}
	stream.rewind ();
	FNewArchive archive (&stream, false);
	// The record is asked for by class name and comes back as a plain object. The cast gives null
	// for another class, which the assertion catches before the text is read.
	auto loaded = IPtr<CmObject>::adopt (archive.readObject ("UTextEditorBuffer"));
	auto* read = FCast<UTextEditorBuffer> (loaded.get ());
	ASSERT_TRUE (read);
	EXPECT_EQ (read->getText16 (), u"record");
	EXPECT_EQ (read->getCursor (), 2);
}

TEST (UTextEditorBuffer, DamagedVersionOneFailsAndKeepsTheText)
{
	UTextEditorBuffer source;
	source.setText (u"a long enough note to cut");
	IPtr<FMemoryStream> full = textBufferStored (source);
	int64 size = full->getSize ();
	// Each number is the count of bytes kept, from an empty stream up to one that lacks just its
	// last four bytes.
	for (int64 cut : {int64 (0), int64 (12), int64 (20), size - 4})
	{
		FMemoryStream stream (full->getData (), cut);
		UTextEditorBuffer buffer;
		buffer.setText (u"kept");
		TextBufferBodyArchive archive (&stream, false, 1);
		EXPECT_FALSE (buffer.load (archive)) << cut;
		// A load that fails part of the way must leave the earlier text, so the buffer may not be
		// changed before the whole body has been read.
		EXPECT_EQ (buffer.getText16 (), u"kept") << cut;
	}
}

TEST (UTextEditorBuffer, VersionZeroIsLegacyBytesWithCursorBoundedByTheBytesPresent)
{
	FMemoryStream stream;
	{
		TextBufferBodyArchive archive (&stream, true, 0);
		// Nine letters and the terminator make 10 bytes. The loaded text has nine units, so the
		// terminator must not become part of it.
		CmBuffer body ("Mix notes", 10); // with its terminator
		ASSERT_TRUE (CmBuffer::storeBuffer (body, archive));
		// Three numbers follow the bytes in this form. The first comes back as the cursor, the
		// other two are zero here.
		stream.writeInt32 (4);
		stream.writeInt32 (0);
		stream.writeInt32 (0);
	}
	stream.rewind ();
	UTextEditorBuffer buffer;
	TextBufferBodyArchive reader (&stream, false, 0);
	ASSERT_TRUE (buffer.load (reader));
	// The stored bytes come back as 16-bit text, unlike version 1, which keeps a byte buffer as
	// bytes.
	EXPECT_TRUE (buffer.isWide ());
	EXPECT_EQ (buffer.getText16 (), u"Mix notes");
	EXPECT_EQ (buffer.getCursor (), 4);

	// A capacity far beyond the bytes present is refused without reading on.
	FMemoryStream lying;
	// The whole stream is 12 bytes long, while its first two numbers each claim almost 2 GB.
	lying.writeInt32u (0x7FFFFFF0u);
	lying.writeInt32u (0x7FFFFFF0u);
	lying.writeInt32 (0);
	lying.rewind ();
	UTextEditorBuffer other;
	TextBufferBodyArchive lyingReader (&lying, false, 0);
	EXPECT_FALSE (other.load (lyingReader));
	EXPECT_TRUE (other.isEmpty ());
}

TEST (UTextEditorBuffer, AttributeFormReadsCurrentAndLegacyKeys)
{
	struct Case
	{
		const char* name;
		// A plain function pointer is enough, since the lambdas in the table capture nothing.
		void (*fill) (FAttributes&);
		bool wide;
		const char16* text16;
		const char* bytes;
		int32 cursor;
	};
	// The 9 in the later rows is the cursor set before loading. They carry no "Cursor" key, so it
	// stays, even where the new text "old" has only three units.
	const Case cases[] = {
	    {"16-bit text", [] (FAttributes& a) { a.setText16 ("Text", u"wide"); a.setInt ("Cursor", 3); }, true, u"wide", "", 3},
	    {"legacy data", [] (FAttributes& a) { a.setBinary ("Data", "old", 3, true); }, true, u"old", "", 9},
	    {"first form", [] (FAttributes& a) { a.setText8 ("Bytes", "raw"); }, false, u"", "raw", 9},
	    {"nothing", [] (FAttributes&) {}, true, u"before", "", 9},
	};
	for (const Case& c : cases)
	{
		UTextEditorBuffer buffer;
		buffer.setText (u"before");
		buffer.setCursor (9);
		FAttributes attributes;
		c.fill (attributes);
		// An empty set of attributes also counts as success and leaves the text "before" in place.
		EXPECT_TRUE (buffer.loadAttributes (attributes));
		EXPECT_EQ (buffer.isWide (), c.wide) << c.name;
		EXPECT_EQ (buffer.getText16 (), c.text16) << c.name;
		EXPECT_EQ (buffer.getBytes (), c.bytes) << c.name;
		EXPECT_EQ (buffer.getCursor (), c.cursor) << c.name;
	}
}

} // namespace

namespace
{

// The length comes from the string and not from a terminator, so the bytes arrive exactly as
// given.
UTextEditorBuffer textBufferOfBytes (const std::string& bytes)
{
	UTextEditorBuffer buffer;
	buffer.setBytes (bytes.data (), (int32)bytes.size ());
	return buffer;
}

TEST (UTextEditorBuffer, DetectsUtf8ByMarkOrDeclarationNearTheStart)
{
	// The mixed case of the keyword and of the encoding name checks that both are matched without
	// regard to case. The two bytes at the end decode to one unit.
	const std::string declaration = "<?xml version=\"1.0\" ENCODING=\"Utf-8\"?>\xc3\xa9";
	struct Case
	{
		const char* name;
		std::string bytes;
		bool decoded;
		std::u16string text;
	};
	// The mark itself is dropped from the decoded text, but a buffer that holds the mark and
	// nothing more stays as bytes. The 130 spaces push the declaration beyond the part that is
	// searched.
	const Case cases[] = {
	    {"mark", "\xEF\xBB\xBFn\xc3\xa9", true, u"n\u00e9"},
	    {"declaration", declaration, true, u"<?xml version=\"1.0\" ENCODING=\"Utf-8\"?>\u00e9"},
	    {"declaration too late", std::string (130, ' ') + declaration, false, u""},
	    {"three bytes", "\xEF\xBB\xBF", false, u""},
	};
	for (const Case& c : cases)
	{
		UTextEditorBuffer buffer = textBufferOfBytes (c.bytes);
		buffer.detectUtf8 ();
		EXPECT_EQ (buffer.isWide (), c.decoded) << c.name;
		if (c.decoded)
			EXPECT_EQ (buffer.getText16 (), c.text) << c.name;
		else
			EXPECT_EQ (buffer.getBytes (), c.bytes) << c.name;
	}
}

TEST (UTextEditorBuffer, WritesUtf8WithoutMarkOrTerminatorAndPreviewsAndFindsText)
{
	UTextEditorBuffer buffer;
	buffer.setText (u"  n\u00e9\r\nte\t");
	FMemoryStream stream;
	ASSERT_TRUE (buffer.writeTo (stream, false));
	// The accented letter takes two bytes, so eight units before the tab's end...
	EXPECT_EQ (std::string ((const char*)stream.getData (), (size_t)stream.getSize ()), "  n\xc3\xa9\r\nte\t");

	String preview;
	ASSERT_TRUE (buffer.getPreview (preview, 128));
	// Blanks at both ends go, and the carriage return and line feed become one space each, hence
	// two spaces in the middle.
	EXPECT_EQ (std::u16string (preview.text16 ()), u"n\u00e9  te");
	UTextEditorBuffer blank;
	blank.setText (u" \t\r\n ");
	EXPECT_FALSE (blank.getPreview (preview, 128));

	// Only a letter or a digit counts as text: blanks and punctuation do not, a single 7 does.
	EXPECT_FALSE (blank.hasText ());
	EXPECT_FALSE (textBufferOfBytes ("-- !?\n").hasText ());
	EXPECT_TRUE (textBufferOfBytes ("-- 7").hasText ());
	EXPECT_TRUE (buffer.hasText ());
}

} // namespace

namespace
{

TEST (UTextEditorValue, SharesItsBufferAndAppendsInTheBuffersWidth)
{
	auto buffer = IPtr<UTextEditorBuffer>::adopt (new UTextEditorBuffer);
	buffer->setBytes ("ab", 2);
	auto* value = new UTextEditorValue (buffer.get ());
	value->appendText (u"\u00e9", true);
	// The buffer holds bytes, so the 16-bit letter is appended as its two UTF-8 bytes and the
	// buffer stays narrow.
	EXPECT_EQ (buffer->getBytes (), "ab\xc3\xa9");
	auto* copy = value->clone ();
	// Cloning a value shares the buffer, so a change made through the copy shows in the original's
	// buffer.
	EXPECT_EQ (copy->getBuffer (), buffer.get ());
	value->release (); // either order
	// Setting a 16-bit string turns the shared buffer wide, and the next append then adds a unit
	// instead of UTF-8 bytes.
	copy->setString (u"wide");
	EXPECT_TRUE (buffer->isWide ());
	copy->appendText (u"\u00e9", false);
	String text;
	copy->getString (text);
	EXPECT_EQ (std::u16string (text.text16 ()), u"wide\u00e9");
	copy->release ();

	FUnknown* made = ClassFactory::instance ()->createInstance (UTextEditorValue::kClassID);
	ASSERT_TRUE (made);
	ITextEditorValue* editor = nullptr;
	// The query adds a reference to the one from createInstance, so both pointers are released at
	// the end.
	ASSERT_EQ (made->queryInterface (ITextEditorValue::iid.toTUID (), reinterpret_cast<void**> (&editor)), kResultOk);
	editor->appendText (u"x", false);
	editor->release ();
	made->release ();
}

} // namespace
