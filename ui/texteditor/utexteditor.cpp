#include "ui/texteditor/utexteditor.h"

#include "core/fmessage.h"
#include "core/fvariant.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "objects/cmbuffer.h"
#include "core/textcodec.h"
#include "ui/texteditor/utexteditorview.h"

#include <algorithm>
#include <cctype>
#include <cwctype>

DEFINE_FCLASS (UTextEditorBuffer, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (CmTmpString, &CmString::metaClass, 1);
DEFINE_UVALUE_CLASS (UTextEditorValue, &UValue::metaClass, 0);

namespace
{

// Outside components create a text editor value by class ID: its IValue2.
MetaClass textEditorValueRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IValue2*> (new UTextEditorValue); }, UTextEditorValue::kClassID,
    nullptr, 0);

} // namespace

UTextEditorValue::UTextEditorValue (UTextEditorBuffer* given) : buffer (given ? given : new UTextEditorBuffer)
{
	if (given)
		buffer->addRef ();
}

UTextEditorValue::UTextEditorValue (const UTextEditorValue& other) : UValue (other), buffer (other.buffer)
{
	buffer->addRef ();
}

UTextEditorValue::~UTextEditorValue ()
{
	buffer->release ();
}

tresult UTextEditorValue::queryInterface (const TUID _iid, void** obj)
{
	if (ITextEditorValue::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ITextEditorValue*> (this);
		return kResultOk;
	}
	return UValue::queryInterface (_iid, obj);
}

void UTextEditorValue::setBuffer (UTextEditorBuffer* newBuffer)
{
	if (!newBuffer || newBuffer == buffer)
		return;
	newBuffer->addRef ();
	std::exchange (buffer, newBuffer)->release ();
}

void UTextEditorValue::getString (String& out) const
{
	if (buffer->isWide ())
		out = buffer->getText16 ().c_str ();
	else
		out.assign (buffer->getBytes ().data (), (int32)buffer->getBytes ().size (), false);
}

void UTextEditorValue::setString (const char16* text)
{
	buffer->resetWidth (true);
	buffer->appendText16 (text);
	if (UTextEditorView* view = buffer->getView ())
		view->loadText ();
}

void UTextEditorValue::appendText (const char16* text, bool scrollToEnd)
{
	if (buffer->isWide ())
		buffer->appendText16 (text);
	else
	{
		String utf8 (text ? text : u"");
		if (utf8.toMultiByte (kCodePageUTF8) && utf8.text8 ())
			buffer->appendBytes (utf8.text8 (), utf8.length ());
	}
	if (UTextEditorView* view = buffer->getView ())
	{
		view->appendNativeText (text);
		if (scrollToEnd)
			view->setCursorPosition (view->getTextLength ());
	}
}

//------------------------------------------------------------------------
// UTextEditorBuffer
//------------------------------------------------------------------------

UTextEditorBuffer::UTextEditorBuffer (const UTextEditorBuffer& other)
: CmObject (other), wide (other.wide), cursor (other.cursor), text16 (other.text16), bytes (other.bytes)
{
}

void UTextEditorBuffer::pushToView ()
{
	if (!view)
		return;
	if (wide)
		view->setNativeText (text16.c_str (), true);
	else
		view->setNativeText (bytes.c_str (), false);
}

void UTextEditorBuffer::showInView ()
{
	if (!view)
		return;
	detectUtf8 ();
	pushToView ();
}

void UTextEditorBuffer::takeTextFromView ()
{
	if (!view)
		return;
	auto keep = sharePtr (view);
	view->readText (*this);
	cursor = view->getCursorPosition ();
}

void UTextEditorBuffer::setText (const char16* text)
{
	wide = true;
	text16.assign (text ? text : u"");
	bytes.clear ();
	notifyChanged (1);
}

void UTextEditorBuffer::setBytes (const char8* data, int32 length)
{
	wide = false;
	bytes.assign (data && length > 0 ? data : "", data && length > 0 ? (size_t)length : 0);
	text16.clear ();
	notifyChanged (1);
}

// Legacy 8-bit text in the system code page, made 16-bit.
static void textEditorSetLegacyBytes (UTextEditorBuffer& buffer, const char8* data, int32 length)
{
	String text;
	text.assign (data ? data : "", data ? length : 0, false);
	if (text.toWideString (0))
		buffer.setText (text.text16 ());
	else
		buffer.setBytes (data, length);
}

bool UTextEditorBuffer::toWideString (int32 codePage)
{
	if (wide)
		return true;
	String text;
	text.assign (bytes.data (), (int32)bytes.size (), false);
	if (!text.toWideString (codePage))
		return false;
	text16.assign (text.text16 () ? text.text16 () : u"");
	bytes.clear ();
	wide = true;
	return true;
}

bool UTextEditorBuffer::toMultiByte (int32 codePage)
{
	if (!wide)
		return true;
	String text (text16.c_str ());
	if (!text.toMultiByte (codePage))
		return false;
	bytes.assign (text.text8 () ? text.text8 () : "", (size_t)text.length ());
	text16.clear ();
	wide = false;
	return true;
}

void UTextEditorBuffer::appendText16 (const char16* text)
{
	if (text)
		text16.append (text);
}

void UTextEditorBuffer::appendBytes (const char8* data, int32 length)
{
	if (data && length > 0)
		bytes.append (data, (size_t)length);
}

void UTextEditorBuffer::resetWidth (bool newWide)
{
	wide = newWide;
	text16.clear ();
	bytes.clear ();
}

void UTextEditorBuffer::assign (const UTextEditorBuffer& other)
{
	wide = other.wide;
	text16 = other.text16;
	bytes = other.bytes;
}

void UTextEditorBuffer::detectUtf8 ()
{
	if (wide || bytes.size () < 4)
		return;
	if ((uint8)bytes[0] == 0xEF && (uint8)bytes[1] == 0xBB && (uint8)bytes[2] == 0xBF)
	{
		std::string rest = bytes.substr (3);
		std::swap (rest, bytes);
		if (!toWideString (kCodePageUTF8))
			std::swap (rest, bytes); // undecodable: the text stays as it was
		return;
	}
	std::string head = bytes.substr (0, 128);
	for (char& c : head)
		c = (char)std::tolower ((unsigned char)c);
	if (head.find ("encoding=\"utf-8\"") != std::string::npos)
		toWideString (kCodePageUTF8);
}

bool UTextEditorBuffer::writeTo (FStream& stream, bool asWide) const
{
	if (asWide == wide)
	{
		int64 size = wide ? (int64)(text16.size () * sizeof (char16)) : (int64)bytes.size ();
		const void* data = wide ? (const void*)text16.data () : (const void*)bytes.data ();
		return size == 0 || stream.writeRaw (data, size) == size;
	}
	UTextEditorBuffer copy;
	copy.assign (*this);
	if (!(wide ? copy.toMultiByte (kCodePageUTF8) : copy.toWideString (kCodePageDefault)))
		return false;
	return copy.writeTo (stream, asWide);
}

bool UTextEditorBuffer::getPreview (String& out, int32 maxChars) const
{
	if (isEmpty () || maxChars <= 0)
		return false;
	std::u16string text;
	if (wide)
		text = text16.substr (0, (size_t)maxChars);
	else
		for (size_t i = 0; i < bytes.size () && i < (size_t)maxChars; i++)
			text.push_back ((char16)(uint8)bytes[i]);
	for (char16& c : text)
		if (c == u'\n' || c == u'\r' || c == u'\t')
			c = u' ';
	size_t first = text.find_first_not_of (u" ");
	if (first == std::u16string::npos)
		return false;
	size_t last = text.find_last_not_of (u" ");
	std::u16string trimmed = text.substr (first, last - first + 1);
	if (wide)
		out = trimmed.c_str ();
	else
	{
		std::string narrow;
		for (char16 c : trimmed)
			narrow.push_back ((char)c);
		out = narrow.c_str ();
	}
	return true;
}

bool UTextEditorBuffer::hasText () const
{
	if (wide)
		return std::any_of (text16.begin (), text16.end (), [] (char16 c) {
			return isAlphaChar (c) || (c < 256 && std::isdigit ((int)c));
		});
	return std::any_of (bytes.begin (), bytes.end (), [] (char c) {
		return std::isalpha ((unsigned char)c) || std::isdigit ((unsigned char)c);
	});
}

bool UTextEditorBuffer::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	bool ok = stream->writeInt32u (0) && stream->writeInt32u (0) && stream->writeInt32 (0) &&
	          stream->writeInt32 (0) && stream->writeInt32 (0);
	FAttributes attributes;
	storeAttributes (attributes);
	ok = ok && attributes.store (archive);
	return ok && archive.checkStatus () == 0;
}

bool UTextEditorBuffer::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	if (archive.getVersion () >= 1)
	{
		int32 unused = 0;
		for (int32 i = 0; i < 5; i++)
			if (!stream->readInt32 (unused))
				return false;
		FAttributes attributes;
		if (!attributes.load (archive))
			return false; // the text is kept
		return loadAttributes (attributes) && archive.checkStatus () == 0; // loadAttributes told the view
	}
	// The oldest form: the buffer body (its capacity checked against the bytes
	// present), the cursor and two unused words.
	CmBuffer body;
	int32 storedCursor = 0;
	int32 unused = 0;
	if (!CmBuffer::loadBuffer (body, archive) || !stream->readInt32 (storedCursor) || !stream->readInt32 (unused) ||
	    !stream->readInt32 (unused))
		return false;
	int32 length = (int32)body.getFillSize ();
	const char8* data = (const char8*)body.at (0);
	// The stored text may carry its terminator.
	while (length > 0 && data[length - 1] == 0)
		length--;
	textEditorSetLegacyBytes (*this, data, length);
	cursor = storedCursor;
	pushToView ();
	return archive.checkStatus () == 0;
}

bool UTextEditorBuffer::storeAttributes (FAttributes& attributes)
{
	// The live text is in the view's editor (the cursor is not refreshed).
	if (view)
		view->readText (*this);
	attributes.setInt ("Cursor", cursor);
	if (wide)
		attributes.setText16 ("Text", text16.c_str ());
	else
		attributes.setText8 ("Text", bytes.c_str ());
	return true;
}

bool UTextEditorBuffer::loadAttributes (FAttributes& attributes)
{
	int32 size = attributes.getBinaryDataSize ("Data");
	const void* data = size > 0 ? attributes.getBinaryData ("Data") : nullptr;
	if (data)
		textEditorSetLegacyBytes (*this, (const char8*)data, size);
	else if (FVariant text; attributes.getTyped ("Text", text) == kResultOk && (text.type & FVariant::kString16))
		setText (text.string16); // the text keeps the width it was stored in
	else if (const char8* text8 = attributes.getValueText8 ("Text"))
		setBytes (text8, (int32)std::char_traits<char>::length (text8));
	else if (const char8* old = attributes.getValueText8 ("Bytes"))
		setBytes (old, (int32)std::char_traits<char>::length (old));
	int32 storedCursor = 0;
	if (attributes.getInt32 ("Cursor", storedCursor))
		cursor = storedCursor;
	pushToView ();
	return true;
}

//------------------------------------------------------------------------
// CmTmpString
//------------------------------------------------------------------------

CmTmpString::CmTmpString (const char16* text, int32 count)
{
	if (!text)
		return;
	if (count < 0)
		count = (int32)std::char_traits<char16>::length (text);
	buffer16 = const_cast<char16*> (text);
	lengthWord = kWideBit;
	setLength (std::min (count, kMaxLength));
}

uint32 CmTmpString::hash (uint32 size) const
{
	// CmString hashes its terminated text this way (hashText16).
	uint32 h = 0, r = 0;
	const int32 count = length ();
	for (int32 i = 0; size != 0 && i < count && buffer16[i] != 0; i++)
	{
		r = (h + (uint32)buffer16[i]) % size;
		h = r << 6;
	}
	return r;
}

CmTmpString::~CmTmpString ()
{
	// The text is the caller's: the string forgets it before its end.
	buffer = nullptr;
	lengthWord = kWideBit;
}
