/*
 * Presents gdk-pixbuf's image formats as codec objects and saves cairo images through them into a
 * stream. The collect method walks the library's format list twice, first for reading and then for
 * writing, and keeps one codec per format. A codec creates encoders for its own format; an encoder
 * gathers bitmaps and writes when exactly one of them yields a native image. The formats
 * themselves belong to gdk-pixbuf, so the code frees the lists and strings it gets but never a
 * format.
 */
#include "bitmapcodec.h"

#include "core/textcodec.h"
#include "pixbufimage.h"
#include "quartzgraphicspath.h"
#include "storage/ibstream.h"

#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace Graphics
{

namespace
{

// Type identifiers of the common types; any other type is named by its MIME type.
struct TypeName
{
	const char* format;
	const char* identifier;
};
const TypeName kTypeIdentifiers[] = {
    {"png", "public.png"},
    {"jpeg", "public.jpeg"},
    {"tiff", "public.tiff"},
    {"svg", "public.svg-image"},
};

String utf8Text (const char* text)
{
	String s;
	s.assign (text ? text : "");
	s.toWideString (kCodePageUTF8);
	s.text16 ();
	return s;
}

String identifierOf (GdkPixbufFormat* format)
{
	gchar* name = gdk_pixbuf_format_get_name (format);
	String result;
	for (const TypeName& t : kTypeIdentifiers)
		if (name && std::strcmp (name, t.format) == 0)
			result = utf8Text (t.identifier);
	// A type outside the table takes its first MIME type, as "gif" becomes "image/gif", or the
	// plain format name if it has none. The name may be needed here, so it is freed only
	// afterwards.
	if (result.isEmpty ())
	{
		gchar** mimeTypes = gdk_pixbuf_format_get_mime_types (format);
		result = utf8Text (mimeTypes && mimeTypes[0] ? mimeTypes[0] : name);
		g_strfreev (mimeTypes);
	}
	g_free (name);
	return result;
}

} // namespace

//------------------------------------------------------------------------
// QuartzBitmapCodec

QuartzBitmapCodec::QuartzBitmapCodec (GdkPixbufFormat* format) : format (format), typeIdentifier (identifierOf (format))
{
}

tresult QuartzBitmapCodec::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IBitmapCodec> (this, _iid, obj) || answerInterface<IQuartzBitmapCodec> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

const char16* QuartzBitmapCodec::getDescription ()
{
	// Fetched on first use and then kept; collect already triggers this for each codec it builds.
	if (description.isEmpty ())
	{
		gchar* text = gdk_pixbuf_format_get_description (format);
		description = utf8Text (text);
		g_free (text);
	}
	return description.text16 ();
}

void QuartzBitmapCodec::collectExtensions ()
{
	gchar** list = gdk_pixbuf_format_get_extensions (format);
	for (gchar** e = list; e && *e; e++)
		extensions.push_back (utf8Text (*e));
	g_strfreev (list);
}

int32 QuartzBitmapCodec::countFileExtensions ()
{
	// An empty list doubles as "not asked yet", so a format without extensions is asked again at
	// each call.
	if (extensions.empty ())
		collectExtensions ();
	return static_cast<int32> (extensions.size ());
}

const char16* QuartzBitmapCodec::getFileExtension (int32 index)
{
	static const char16 empty[] = {0};
	if (extensions.empty ())
		collectExtensions ();
	// Below the range the answer is an empty string, past the end it is null. With two extensions,
	// index 2 gives null, which can end a caller's loop.
	if (index < 0)
		return empty;
	if (index >= static_cast<int32> (extensions.size ()))
		return nullptr;
	return extensions[static_cast<size_t> (index)].text16 ();
}

IBitmapEncoder* QuartzBitmapCodec::createEncoder ()
{
	// Each call makes a separate encoder, so bitmaps gathered in one do not mix with another's.
	return new QuartzBitmapEncoder (format);
}

bool QuartzBitmapCodec::collect (std::vector<IPtr<QuartzBitmapCodec>>& out)
{
	GSList* formats = gdk_pixbuf_get_formats ();
	if (!formats)
		return false;
	std::vector<IPtr<QuartzBitmapCodec>> list;
	auto add = [&] (GdkPixbufFormat* format, uint8 flag)
	{
		auto codec = IPtr<QuartzBitmapCodec>::adopt (new QuartzBitmapCodec (format));
		// A format without a description is left out; the smart pointer then lets the new codec
		// go.
		if (ConstString (codec->getDescription ()).isEmpty ())
			return;
		codec->setFlags (flag);
		list.push_back (codec);
	};
	// Readable formats come first in the result; those that can only be written follow from the
	// second pass.
	for (GSList* f = formats; f; f = f->next)
		if (!gdk_pixbuf_format_is_disabled (static_cast<GdkPixbufFormat*> (f->data)))
			add (static_cast<GdkPixbufFormat*> (f->data), kCanRead);
	for (GSList* f = formats; f; f = f->next)
	{
		auto* format = static_cast<GdkPixbufFormat*> (f->data);
		if (!gdk_pixbuf_format_is_writable (format))
			continue;
		bool listed = false;
		// Formats are compared by pointer, which works because both passes walk the same list.
		for (auto& codec : list)
			if (codec->format == format)
			{
				codec->setFlags (kCanWrite);
				listed = true;
			}
		if (!listed)
			add (format, kCanWrite);
	}
	// Frees the list cells only; the codecs go on using the formats.
	g_slist_free (formats);
	out.insert (out.end (), list.begin (), list.end ());
	return true;
}

//------------------------------------------------------------------------
// QuartzBitmapEncoder

tresult QuartzBitmapEncoder::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IBitmapEncoder> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

tresult QuartzBitmapEncoder::addBitmap (FUnknown* bitmap, FUnknown* options)
{
	// The references keep bitmap and options alive until writeToStream has taken them over.
	images.push_back ({IPtr<FUnknown>::share (bitmap), IPtr<FUnknown>::share (options)});
	return kResultOk;
}

namespace
{

GQuark streamErrorDomain ()
{
	// A domain of its own lets writeToStream tell a refusing stream from an encoding error. GLib
	// keeps the pointer to this text, so it has to be a literal.
	return g_quark_from_static_string ("vd-stream-error");
}

gboolean writeToIBStream (const gchar* buffer, gsize count, GError** error, gpointer data)
{
	auto* stream = static_cast<IBStream*> (data);
	while (count > 0)
	{
		// The stream counts in int32, so large buffers go out in pieces of at most 1 GiB: 2.5 GiB
		// takes three writes.
		int32 chunk = count > 0x40000000 ? 0x40000000 : static_cast<int32> (count);
		int32 written = 0;
		// A short write counts as a failure too; the callback must set the error whenever it
		// returns FALSE.
		if (stream->write (buffer, chunk, &written) != kResultOk || written != chunk)
		{
			g_set_error_literal (error, streamErrorDomain (), 1, "The stream refused the data.");
			return FALSE;
		}
		buffer += chunk;
		count -= static_cast<gsize> (chunk);
	}
	return TRUE;
}

} // namespace

tresult QuartzBitmapEncoder::writeToStream (IBStream* stream)
{
	std::vector<BitmapAndOptions> pending;
	pending.swap (images); // emptied whatever the result
	if (!stream || pending.empty ())
		return kResultFalse;

	// These are bare pointers; pending goes on holding the bitmaps until the method returns.
	std::vector<cairo_surface_t*> surfaces;
	for (BitmapAndOptions& entry : pending)
	{
		void* face = nullptr;
		if (!entry.bitmap || entry.bitmap->queryInterface (IQuartzBitmap::iid, &face) != kResultOk)
			continue;
		if (cairo_surface_t* image = static_cast<IQuartzBitmap*> (face)->getNativeImage ())
			surfaces.push_back (image);
		static_cast<IQuartzBitmap*> (face)->release ();
	}
	// Entries without a native image were skipped above, so one usable bitmap beside an unusable
	// one still passes, while two usable ones are refused.
	if (surfaces.size () != 1)
		return kResultFalse;

	gchar* type = gdk_pixbuf_format_get_name (format);
	tresult result = kResultFalse;
	for (bool alpha : {true, false}) // types without alpha refuse RGBA pixels
	{
		GdkPixbuf* pixbuf = pixbufFromSurface (surfaces[0], alpha);
		if (!pixbuf)
			break;
		GError* error = nullptr;
		int64 start = 0;
		stream->tell (&start);
		bool saved = gdk_pixbuf_save_to_callback (pixbuf, &writeToIBStream, stream, type, &error, nullptr);
		g_object_unref (pixbuf);
		// Preset to start, so that a tell that leaves it alone reads as nothing written.
		int64 end = start;
		stream->tell (&end);
		bool streamFailed = error && error->domain == streamErrorDomain ();
		if (error)
			g_error_free (error);
		if (saved)
		{
			result = kResultOk;
			break;
		}
		// With start at 100, a failed first attempt that ends at 100 is repeated without alpha.
		// One that ends at 612 is not, since the repeat would follow a partial image.
		if (streamFailed || end != start)
			break; // the stream failed, or bytes are out already: no second attempt
	}
	g_free (type);
	return result;
}

} // namespace Graphics
