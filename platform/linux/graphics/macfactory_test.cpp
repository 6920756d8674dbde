/*
 * Exercises the graphics factory and the image codecs through their interfaces. Most codec tests
 * take one path: sampleBitmap makes a picture, encode writes it to a memory stream, decode loads
 * it again, and pixelsOf reads both sides premultiplied for comparison. Malformed files are made
 * by patching a file the encoder has just written, so that a chosen field lies while the rest
 * stays as it was. A refusal is judged by a null bitmap and by the text of getLastLoadError, which
 * has to be read on the same thread before the next load replaces it.
 */
#include "bitmapcodec.h"
#include "core/fstring.h"
#include "core/hostservices.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "macfactory.h"
#include "qbitmap.h"
#include "qdrawdevice.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <atomic>
#include <cairo.h>
#include <cstring>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

// The sanitizer builds tell every allocation to a hook: a test can measure
// what a decoder asked for.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VD_TEST_MEASURES_ALLOCATIONS 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
// For compilers without __has_feature, which announce the sanitizer by __SANITIZE_ADDRESS__
// instead.
#define VD_TEST_MEASURES_ALLOCATIONS 1
#endif
#if VD_TEST_MEASURES_ALLOCATIONS
#include <sanitizer/allocator_interface.h>
#else
#define VD_TEST_MEASURES_ALLOCATIONS 0
#endif

using namespace Graphics;

namespace
{

IPtr<IFactory> makeFactory ()
{
	return IPtr<IFactory>::adopt (createPlatformGraphicsFactory ("default"));
}

// Asks for the interface T and hands the reference that queryInterface added to the pointer
// returned. A null object or a missing interface gives a null pointer, so callers can assert on
// the result. The cast from void is right only because the identifier asked for is that of T
// itself.
template <class T> IPtr<T> query (FUnknown* unknown)
{
	void* face = nullptr;
	if (!unknown || unknown->queryInterface (T::iid, &face) != kResultOk)
		return nullptr;
	return IPtr<T>::adopt (static_cast<T*> (face));
}

// Shares instead of adopting: the caller's pointer keeps its own reference, so the memory is still
// there when the stream face is dropped.
IPtr<IBStream> streamOf (IPtr<FMemoryStream>& memory)
{
	return IPtr<IBStream>::share (static_cast<IBStream*> (memory.get ()));
}

// A bitmap with a red, a half-transparent green and an opaque grey pixel.
IPtr<IBitmap> sampleBitmap (IFactory* factory)
{
	auto bitmap = IPtr<IBitmap>::adopt (factory->getBitmapFactory ()->createBitmap ({3, 2}));
	// Released when the function returns, so the caller gets a bitmap with no pixel access open.
	auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWriteStraight));
	auto* row0 = static_cast<uint32*> (access->getScanline (0));
	auto* row1 = static_cast<uint32*> (access->getScanline (1));
	// Words are alpha, red, green, blue from the top byte down, written with straight alpha. The
	// half-transparent green 0x8000FF00 therefore reads back premultiplied as 0x80008000. The
	// second row is opaque blue.
	row0[0] = 0xFFFF0000;
	row0[1] = 0x8000FF00;
	row0[2] = 0xFF808080;
	row1[0] = row1[1] = row1[2] = 0xFF0000FF;
	return bitmap;
}

// Pixels come row by row, so the one at x, y has the index y * width + x.
std::vector<uint32> pixelsOf (IBitmap* bitmap)
{
	std::vector<uint32> pixels;
	auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
	SizeD size = bitmap->getSize ();
	for (uint32 y = 0; y < uint32 (size.height); y++)
		for (int x = 0; x < int (size.width); x++)
			pixels.push_back (static_cast<uint32*> (access->getScanline (y))[x]);
	return pixels;
}

// Found through the factory's codec list, as the framework finds it.
IPtr<IBitmapCodec> codecFor (const char* identifier)
{
	// The factory and the list go when this returns; the codec lives on by the reference query
	// took. An identifier no codec has gives null, which encode does not check for.
	auto factory = makeFactory ();
	auto list = IPtr<UHostList>::adopt (new UHostList);
	EXPECT_EQ (kResultOk, factory->getBitmapFactory ()->collectCodecs (list.get ()));
	for (int32 i = 0; i < list->getCount (); i++)
	{
		auto codec = query<IBitmapCodec> (list->getAt (i));
		if (codec && ConstString (codec->getTypeIdentifier ()).compare (ConstString (identifier)) == 0)
			return codec;
	}
	return nullptr;
}

IPtr<FMemoryStream> encode (IBitmap* bitmap, const char* identifier)
{
	auto memory = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	auto encoder = IPtr<IBitmapEncoder>::adopt (codecFor (identifier)->createEncoder ());
	encoder->addBitmap (bitmap, nullptr);
	EXPECT_EQ (kResultOk, encoder->writeToStream (streamOf (memory).get ()));
	// Writing leaves the position at the end; the caller gets the stream at its first byte.
	memory->seek (0, IBStream::kSeekSet);
	return memory;
}

IPtr<IBitmap> decode (IFactory* factory, const void* bytes, size_t size)
{
	auto memory = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	memory->writeBytes (bytes, int64 (size));
	// Without the rewind the load would start behind the last byte and find nothing to read. The
	// stream is gone once this returns, so the bitmap has to stand without it.
	memory->seek (0, IBStream::kSeekSet);
	return IPtr<IBitmap>::adopt (factory->getBitmapFactory ()->loadFromStream (streamOf (memory).get ()));
}

} // namespace

TEST (GraphicsFactory, OnlyTheNameDefaultMakesOne)
{
	EXPECT_TRUE (makeFactory ());
	// A capital letter and a trailing space are enough to be refused: names are neither folded nor
	// trimmed.
	for (const char* name : {"Default", "", "default ", "cairo"})
		EXPECT_EQ (nullptr, createPlatformGraphicsFactory (name)) << name;
	EXPECT_EQ (nullptr, createPlatformGraphicsFactory (nullptr));
}

TEST (GraphicsFactory, PartsAreMadeOnceAndKept)
{
	auto factory = makeFactory ();
	// A plain pointer, as the getter only lends it. Adopting it would release the reference the
	// factory releases itself in its destructor.
	IBitmapFactory* bitmaps = factory->getBitmapFactory ();
	EXPECT_NE (nullptr, bitmaps);
	EXPECT_EQ (bitmaps, factory->getBitmapFactory ());
	EXPECT_EQ (factory->getFontCollection (), factory->getFontCollection ());
	EXPECT_NE (nullptr, factory->getBitmapFilterFactory ());
	EXPECT_EQ (factory->getBitmapFilterFactory (), factory->getBitmapFilterFactory ());
	auto quartz = query<IQuartzFactory> (factory.get ());
	ASSERT_TRUE (quartz);
	// Equal addresses, since the colour space is one static object.
	EXPECT_EQ (quartz->getColorSpace (), quartz->getColorSpace ());
	auto mac = query<IMacOSXFactory> (factory.get ());
	ASSERT_TRUE (mac);
	EXPECT_EQ (nullptr, mac->reserved ());
	EXPECT_TRUE (query<IQuartzBitmapFactory> (bitmaps));
}

TEST (GraphicsFactory, HandsOutDevicesForBitmapsAndContextsOnly)
{
	auto factory = makeFactory ();
	auto bitmap = IPtr<IBitmap>::adopt (factory->getBitmapFactory ()->createBitmap ({8, 8}));
	{
		// The inner block ends the device before the pixels are read, so the drawing is complete
		// by then. The fill covers 4 x 4 of the 8 x 8 pixels, and pixel 0 lies inside it.
		auto device = IPtr<IDrawDevice>::adopt (factory->createOffscreenDevice (bitmap.get ()));
		ASSERT_TRUE (device);
		device->setFillColor (0xFF00FF00);
		device->drawRect ({0, 0, 4, 4}, kDrawFill);
	}
	EXPECT_EQ (0xFF00FF00u, pixelsOf (bitmap.get ())[0]); // drawn and marked changed
	auto path = IPtr<IGraphicsPath>::adopt (factory->createGraphicsPath ());
	EXPECT_TRUE (path);
	// A path is a live object without the bitmap interface, so this takes the failed query and the
	// next line the null check.
	EXPECT_EQ (nullptr, factory->createOffscreenDevice (path.get ()));
	EXPECT_EQ (nullptr, factory->createOffscreenDevice (nullptr));

	auto quartz = query<IQuartzFactory> (factory.get ());
	EXPECT_EQ (nullptr, quartz->createDeviceForContext (nullptr));
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 4, 4);
	cairo_t* cr = cairo_create (surface);
	// The caller's own level on the context's stack, made before the device gets the context. If
	// the device restored once too often, it would use up this level, and the restore below would
	// put the context into an error state.
	cairo_save (cr);
	{
		auto device = IPtr<IDrawDevice>::adopt (quartz->createDeviceForContext (cr));
		ASSERT_TRUE (device);
		device->saveState (); // left open: the device closes it when it goes
		device->setLineWidth (3);
	}
	cairo_restore (cr); // the caller's own save is still balanced
	EXPECT_EQ (CAIRO_STATUS_SUCCESS, cairo_status (cr));
	// 2.0 is cairo's default width, so the 3 set through the device has not leaked out.
	EXPECT_EQ (2.0, cairo_get_line_width (cr));
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}

namespace
{

// Stands in for a window's view and counts how often it is locked and unlocked. A refused lock is
// not counted, so the two counts agree once every device is gone.
struct FakeView : IDrawableView
{
	bool canDraw = false;
	int locks = 0, unlocks = 0;
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 4, 4);
	// Members are initialized in the order they are declared, so the surface has to stand above
	// the context made from it.
	cairo_t* cr = cairo_create (surface);
	~FakeView ()
	{
		cairo_destroy (cr);
		cairo_surface_destroy (surface);
	}
	cairo_t* lockFocusIfCanDraw () override
	{
		if (!canDraw)
			return nullptr;
		locks++;
		return cr;
	}
	void unlockFocus () override { unlocks++; }
};

} // namespace

TEST (GraphicsFactory, ViewDevicesLockTheViewWhileTheyLive)
{
	auto factory = makeFactory ();
	auto mac = query<IMacOSXFactory> (factory.get ());
	FakeView view;
	// The view refuses the lock, so no device comes out, and an unlock here would answer a lock
	// that was not given.
	EXPECT_EQ (nullptr, mac->createDeviceForView (&view));
	EXPECT_EQ (0, view.unlocks);
	view.canDraw = true;
	{
		auto device = IPtr<IDrawDevice>::adopt (mac->createDeviceForView (&view));
		ASSERT_TRUE (device);
		// The lock is taken while the device is being created, not at its first drawing call.
		EXPECT_EQ (1, view.locks);
		EXPECT_EQ (0, view.unlocks);
	}
	EXPECT_EQ (1, view.unlocks);
	// Only the view's own reference is left, so the device has given back any it took.
	EXPECT_EQ (1u, cairo_get_reference_count (view.cr));
}

TEST (ImageCodecs, ListsEachTypeOnceWithItsCapabilities)
{
	std::vector<IPtr<QuartzBitmapCodec>> codecs;
	// Collected directly here and through the factory below; the two have to agree in number.
	ASSERT_TRUE (QuartzBitmapCodec::collect (codecs));
	auto list = IPtr<UHostList>::adopt (new UHostList);
	EXPECT_EQ (kResultOk, makeFactory ()->getBitmapFactory ()->collectCodecs (list.get ()));
	EXPECT_EQ (int32 (codecs.size ()), list->getCount ());
	auto png = codecFor ("public.png");
	auto jpeg = codecFor ("public.jpeg");
	ASSERT_TRUE (png && jpeg);
	EXPECT_TRUE (png->canDecode () && png->canEncode ());
	EXPECT_TRUE (jpeg->canDecode ());
	int pngs = 0;
	for (auto& codec : codecs)
	{
		EXPECT_FALSE (ConstString (codec->getDescription ()).isEmpty ());
		EXPECT_TRUE (query<IQuartzBitmapCodec> (static_cast<IBitmapCodec*> (codec.get ())));
		// The comparison adds 1 for each codec of this type; a type listed twice would give 2.
		pngs += ConstString (codec->getTypeIdentifier ()).compare (ConstString ("public.png")) == 0;
	}
	EXPECT_EQ (1, pngs);
	ASSERT_GE (png->countFileExtensions (), 1);
	EXPECT_EQ (0, ConstString (png->getFileExtension (0)).compare (ConstString ("png")));
	// The index one past the last extension gives null, which ends a walk through them; -1 has to
	// read as empty text.
	EXPECT_EQ (nullptr, png->getFileExtension (png->countFileExtensions ()));
	EXPECT_TRUE (ConstString (png->getFileExtension (-1)).isEmpty ());
}

TEST (ImageCodecs, PngWrittenBackDecodesEqual)
{
	auto factory = makeFactory ();
	IPtr<IBitmap> original = sampleBitmap (factory.get ());
	IPtr<FMemoryStream> png = encode (original.get (), "public.png");
	IPtr<IBitmap> decoded = decode (factory.get (), png->getData (), size_t (png->getSize ()));
	ASSERT_TRUE (decoded) << BitmapFactory::getLastLoadError ();
	EXPECT_EQ (3.0, decoded->getSize ().width);
	EXPECT_EQ (2.0, decoded->getSize ().height);
	// The half-transparent pixel is the hard one. PNG holds straight alpha, so a premultiplied
	// green of 0x80 at alpha 0x80 is written as 0xFF and has to come back as 0x80.
	EXPECT_EQ (pixelsOf (original.get ()), pixelsOf (decoded.get ()));

	// And once more: what we decoded, written and read again, is unchanged.
	IPtr<FMemoryStream> again = encode (decoded.get (), "public.png");
	IPtr<IBitmap> twice = decode (factory.get (), again->getData (), size_t (again->getSize ()));
	ASSERT_TRUE (twice);
	EXPECT_EQ (pixelsOf (original.get ()), pixelsOf (twice.get ()));
}

// The script expects two rows of one filter byte and three pixels of four bytes, 2 * (1 + 3 * 4) =
// 26 bytes once unpacked. It compares the red pixel only if the first row's filter is 0, because
// the other filters store differences instead of the colours themselves.
TEST (ImageCodecs, PngIsReadableByAnIndependentReader)
{
	auto factory = makeFactory ();
	IPtr<IBitmap> original = sampleBitmap (factory.get ());
	IPtr<FMemoryStream> png = encode (original.get (), "public.png");
	vdtest::TempFolder folder;
	std::string file = folder.file ("sample.png");
	// The temporary stream closes the file at the end of this statement, so Python finds it
	// complete.
	std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (png->getData ()), png->getSize ());
	// Python's zlib checks the chunk structure, CRCs, header and image data.
	const char* script = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, header = 8, b'', None
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    assert struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])[0] == zlib.crc32(kind + body)
    if kind == b'IHDR': header = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + n
w, h, depth, colour = header[:4]
assert (w, h, depth, colour) == (3, 2, 8, 6), header
raw = zlib.decompress(idat)
assert len(raw) == h * (1 + w * 4)
row = raw[1:1 + 12] if raw[0] == 0 else None
assert row is None or row[:4] == bytes([255, 0, 0, 255]), row
)";
	pid_t child = fork ();
	if (child == 0)
	{
		// After -c and the script, the next argument becomes sys.argv[1]. The call returns only if
		// python3 could not be started.
		execlp ("python3", "python3", "-c", script, file.c_str (), nullptr);
		// Ends the child at once, without the exit handlers it copied from the test program and
		// without running on into the remaining tests.
		_exit (127);
	}
	int status = 0;
	waitpid (child, &status, 0);
	// A failed assertion in the script exits with 1 and a missing python3 with 127; both fail
	// here.
	EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
}

TEST (ImageCodecs, JpegDecodes)
{
	auto factory = makeFactory ();
	// JPEG keeps no alpha and is lossy, so the picture is opaque and of a single colour, and the
	// channels are compared with a tolerance of 4.
	auto opaque = IPtr<IBitmap>::adopt (factory->getBitmapFactory ()->createBitmap ({16, 16}));
	{
		auto device = IPtr<IDrawDevice>::adopt (factory->createOffscreenDevice (opaque.get ()));
		device->setFillColor (0xFF2060A0);
		device->drawRect ({0, 0, 16, 16}, kDrawFill);
	}
	IPtr<FMemoryStream> jpeg = encode (opaque.get (), "public.jpeg");
	ASSERT_GT (jpeg->getSize (), 2);
	// FF D8 is the marker every JPEG file starts with.
	EXPECT_EQ (0xFF, jpeg->getData ()[0]);
	EXPECT_EQ (0xD8, jpeg->getData ()[1]);
	IPtr<IBitmap> decoded = decode (factory.get (), jpeg->getData (), size_t (jpeg->getSize ()));
	ASSERT_TRUE (decoded) << BitmapFactory::getLastLoadError ();
	// In a picture 16 pixels wide, index 17 is x 1, y 1.
	uint32 p = pixelsOf (decoded.get ())[17];
	EXPECT_EQ (0xFFu, p >> 24);
	EXPECT_NEAR (0x20, (p >> 16) & 0xFF, 4);
	EXPECT_NEAR (0x60, (p >> 8) & 0xFF, 4);
	EXPECT_NEAR (0xA0, p & 0xFF, 4);
}

TEST (ImageCodecs, EncoderEmptiesItsListAndRefusesWhatItCannotWrite)
{
	auto factory = makeFactory ();
	IPtr<IBitmap> bitmap = sampleBitmap (factory.get ());
	auto encoder = IPtr<IBitmapEncoder>::adopt (codecFor ("public.png")->createEncoder ());
	auto memory = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	auto stream = streamOf (memory);
	EXPECT_EQ (kNotImplemented, encoder->setProperty (nullptr));
	EXPECT_EQ (kResultFalse, encoder->writeToStream (stream.get ())); // nothing added
	encoder->addBitmap (bitmap.get (), nullptr);
	// The refused write still has to empty the list. If it did not, the bitmap added next would be
	// the second one, and the write after it would be refused as two images for one PNG.
	EXPECT_EQ (kResultFalse, encoder->writeToStream (nullptr));
	encoder->addBitmap (bitmap.get (), nullptr);
	EXPECT_EQ (kResultOk, encoder->writeToStream (stream.get ()));
	EXPECT_EQ (kResultFalse, encoder->writeToStream (stream.get ())); // emptied
	// Two images do not fit one PNG: refused, not half written.
	int64 size = memory->getSize ();
	encoder->addBitmap (bitmap.get (), nullptr);
	encoder->addBitmap (bitmap.get (), nullptr);
	EXPECT_EQ (kResultFalse, encoder->writeToStream (stream.get ()));
	// The same size as before shows that the refusal came before any byte was appended.
	EXPECT_EQ (size, memory->getSize ());
}

TEST (ImageCodecs, BadImageDataGivesAnErrorNeverACrash)
{
	auto factory = makeFactory ();
	IPtr<IBitmap> bitmap = sampleBitmap (factory.get ());
	IPtr<FMemoryStream> png = encode (bitmap.get (), "public.png");
	std::string bytes (reinterpret_cast<const char*> (png->getData ()), size_t (png->getSize ()));

	std::string truncated = bytes.substr (0, bytes.size () / 2);
	std::string garbage = bytes.substr (0, 8) + std::string (200, '\x7F'); // a PNG signature, then junk
	// Headers that claim a size, with a valid checksum, before the sample's data.
	auto claiming = [&bytes] (uint32 width, uint32 height)
	{
		// A PNG opens with 8 signature bytes and the header chunk: its type at 12, width at 16,
		// height at 20 and checksum at 29. The next chunk starts at 33, and from there on the
		// sample's bytes are kept.
		std::string header = bytes.substr (0, 33);
		for (int i = 0; i < 4; i++)
		{
			// Highest byte first, as PNG stores its numbers: 40000 is 0x9C40 and becomes 00 00 9C
			// 40.
			header[size_t (16 + i)] = char (width >> (24 - 8 * i));
			header[size_t (20 + i)] = char (height >> (24 - 8 * i));
		}
		// The checksum is made anew, or a reader could refuse the file for that and not for its
		// size. It covers the chunk's type and its 13 bytes of data, 12 to 28.
		uint32 crc = 0xFFFFFFFF;
		for (size_t i = 12; i < 29; i++)
		{
			crc ^= uint8 (header[i]);
			// One bit a round. 0 - (crc & 1) is all ones if the low bit is set and zero if not, so
			// the polynomial is mixed in without a branch.
			for (int k = 0; k < 8; k++)
				crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
		}
		crc ^= 0xFFFFFFFF;
		for (int i = 0; i < 4; i++)
			header[size_t (29 + i)] = char (crc >> (24 - 8 * i));
		return header + bytes.substr (33);
	};
	// Only 40000 pixels in all, so it is the limit on a side that has to refuse it.
	std::string wide = claiming (40000, 1);
	// Within the side limit, but 1.6 GB of pixels from a few hundred bytes.
	std::string bomb = claiming (20000, 20000);

	const std::string cases[] = {std::string (), std::string ("not an image at all"), truncated, garbage, wide, bomb};
	for (size_t i = 0; i < std::size (cases); i++)
	{
		EXPECT_FALSE (decode (factory.get (), cases[i].data (), cases[i].size ())) << i;
		EXPECT_FALSE (BitmapFactory::getLastLoadError ().empty ()) << i;
	}
	// Decoded again because the loop above left only the text of its last case.
	decode (factory.get (), wide.data (), wide.size ());
	EXPECT_EQ ("The image is larger than 32767 pixels on a side.", BitmapFactory::getLastLoadError ());
	decode (factory.get (), bomb.data (), bomb.size ());
	EXPECT_EQ ("The image holds more than 67108864 pixels.", BitmapFactory::getLastLoadError ());
	EXPECT_EQ (nullptr, factory->getBitmapFactory ()->loadFromStream (nullptr));
	EXPECT_EQ (nullptr, factory->getBitmapFactory ()->loadFromFile (nullptr));
}

// A BMP whose header claims an info header, a pixel offset or a palette of
// gigabytes is refused before the loader sees it: the loader grew its buffer to the
// claim first (a 198-byte file asked for 1.9 GB). A BMP as written decodes.
TEST (ImageCodecs, ABmpClaimingHugeHeaderSizesIsRefusedUnread)
{
	auto factory = makeFactory ();
	IPtr<IBitmap> bitmap = sampleBitmap (factory.get ());
	// Checked first, because encode would call through a null codec if the type were missing.
	ASSERT_TRUE (codecFor ("image/bmp"));
	IPtr<FMemoryStream> bmp = encode (bitmap.get (), "image/bmp");
	std::string bytes (reinterpret_cast<const char*> (bmp->getData ()), size_t (bmp->getSize ()));
	// The file as written has to decode, so that the refusals below come from the patched fields.
	ASSERT_TRUE (decode (factory.get (), bytes.data (), bytes.size ())) << BitmapFactory::getLastLoadError ();
	// BMP stores its numbers lowest byte first, the reverse of the PNG case. The fields patched
	// here are the offset of the pixels at 10, the size of the info header at 14, the bits of a
	// pixel at 28 and the number of palette entries at 46.
	auto claiming = [&bytes] (size_t at, uint32 value) {
		std::string claim = bytes;
		for (int i = 0; i < 4; i++)
			claim[at + size_t (i)] = char (value >> (8 * i));
		return claim;
	};
	// Four billion palette entries of an image of one bit a pixel.
	std::string palette = claiming (46, 0xFFFFFFFFu);
	palette[28] = 1;
	palette[29] = 0;
	// 125 is one more than the 124 bytes of the largest standard info header, so the check is held
	// to its edge as well as to huge values.
	for (const std::string& claim :
	     {claiming (14, 0x702D782Fu), claiming (10, 0x6567616Du), claiming (14, 125), palette})
	{
		EXPECT_FALSE (decode (factory.get (), claim.data (), claim.size ()));
		EXPECT_EQ ("The image's header states sizes no image has.", BitmapFactory::getLastLoadError ());
	}
}

#if VD_TEST_MEASURES_ALLOCATIONS
namespace
{
// Atomic, since the hook runs on whichever thread allocates.
std::atomic<bool> measuringAllocations {false};
std::atomic<size_t> largestAllocation {0};
// Runs inside the allocator, so it must not allocate: that would call it again.
void noteAllocation (const volatile void*, size_t size)
{
	if (measuringAllocations.load (std::memory_order_relaxed) && size > largestAllocation.load ())
		largestAllocation.store (size);
}
// Does nothing, but the hooks are installed as a pair.
void noteFree (const volatile void*) {}
} // namespace
#endif

namespace
{
/** Decodes the bytes and tells the largest allocation made meanwhile (0
 * where the build tells none). */
IPtr<IBitmap> decodeMeasured (IFactory* factory, const std::string& bytes, size_t& largest)
{
	// Without the hooks this stays 0, so the callers' upper bounds hold there with nothing
	// measured.
	largest = 0;
#if VD_TEST_MEASURES_ALLOCATIONS
	// A function static, so the hooks go in once however many tests measure; the flag decides when
	// they count.
	static const bool hooked = __sanitizer_install_malloc_and_free_hooks (&noteAllocation, &noteFree) != 0;
	EXPECT_TRUE (hooked);
	// Cleared before the flag goes up, so that no size from an earlier measurement is carried
	// over.
	largestAllocation = 0;
	measuringAllocations = true;
#endif
	IPtr<IBitmap> decoded = decode (factory, bytes.data (), bytes.size ());
#if VD_TEST_MEASURES_ALLOCATIONS
	// Switched off before the result is read, so allocations made by the test itself afterwards do
	// not count.
	measuringAllocations = false;
	largest = largestAllocation.load ();
#endif
	return decoded;
}
} // namespace

// A BMP whose pixels would be too many is refused before its decoder
// allocates them: asked for an image of one pixel, the BMP decoder still
// allocated the whole image (2 GB for 8 x 83886086 pixels claimed in 198
// bytes); asked for no size at all, it stops.
TEST (ImageCodecs, AnImageOfTooManyPixelsIsNeverAllocated)
{
	auto factory = makeFactory ();
	IPtr<IBitmap> bitmap = sampleBitmap (factory.get ());
	IPtr<FMemoryStream> bmp = encode (bitmap.get (), "image/bmp");
	std::string bytes (reinterpret_cast<const char*> (bmp->getData ()), size_t (bmp->getSize ()));
	// The sample stays 3 pixels wide, so the file claims 3 * 83886086 = 251658258 pixels against a
	// limit of 67108864. The height breaks the limit on a side too, but the text expected below is
	// the one for the pixel count.
	const uint32 height = 83886086;
	for (int i = 0; i < 4; i++)
		bytes[size_t (22 + i)] = char (height >> (8 * i));
	size_t largest = 0;
	EXPECT_FALSE (decodeMeasured (factory.get (), bytes, largest));
	// 64 MiB; the claimed image would take about 1 GB at four bytes a pixel.
	EXPECT_LT (largest, size_t (64) << 20);
	EXPECT_EQ ("The image holds more than 67108864 pixels.", BitmapFactory::getLastLoadError ());
}

// A BMP of more than 8 bits a pixel has no palette the loader reads, yet its
// header still states a count of entries: four billion of them are refused
// as sizes no image has, never read or allocated, whatever its depth.
TEST (ImageCodecs, ABmpOfTrueColourClaimingAHugePaletteIsRefusedUnread)
{
	auto factory = makeFactory ();
	IPtr<IBitmap> bitmap = sampleBitmap (factory.get ());
	IPtr<FMemoryStream> bmp = encode (bitmap.get (), "image/bmp");
	const std::string written (reinterpret_cast<const char*> (bmp->getData ()), size_t (bmp->getSize ()));
	for (const uint8 depth : {uint8 (16), uint8 (24), uint8 (32)})
	{
		SCOPED_TRACE (int (depth));
		// A fresh copy each round, so the patches made for one depth do not reach the next.
		std::string bytes = written;
		bytes[28] = char (depth);
		for (int i = 0; i < 4; i++)
			bytes[size_t (46 + i)] = char (0xFF);
		size_t largest = 0;
		EXPECT_FALSE (decodeMeasured (factory.get (), bytes, largest));
		// 1 MiB, far below what four billion palette entries would need.
		EXPECT_LT (largest, size_t (1) << 20);
		EXPECT_EQ ("The image's header states sizes no image has.", BitmapFactory::getLastLoadError ());
	}
	// The count a writer states for a small true-colour image still decodes.
	std::string stated = written;
	stated[46] = 0;
	ASSERT_TRUE (decode (factory.get (), stated.data (), stated.size ())) << BitmapFactory::getLastLoadError ();
}

TEST (ImageCodecs, LoadsFilesWhoseNamesNeedUtf8)
{
	auto factory = makeFactory ();
	IPtr<IBitmap> bitmap = sampleBitmap (factory.get ());
	IPtr<FMemoryStream> png = encode (bitmap.get (), "public.png");
	vdtest::TempFolder folder;
	std::string file = folder.file ("Bild \xE2\x82\xAC \xE6\x97\xA5.png"); // euro sign, a kanji
	std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (png->getData ()), png->getSize ());
	String text;
	text.assign (file.c_str ());
	// The name goes from UTF-8 to 16-bit text here, and loadFromFile turns it back: the euro sign
	// is three bytes, then one unit, then three bytes again. A loss either way would name a file
	// that does not exist.
	text.toWideString (kCodePageUTF8);
	auto path = IPtr<FNPath>::adopt (new FNPath (text.text16 (), FNPath::kFile));
	auto loaded =
	    IPtr<IBitmap>::adopt (factory->getBitmapFactory ()->loadFromFile (static_cast<IPath2*> (path.get ())));
	ASSERT_TRUE (loaded) << BitmapFactory::getLastLoadError ();
	EXPECT_EQ (pixelsOf (bitmap.get ()), pixelsOf (loaded.get ()));

	// This path has text and converts, so the load fails at opening the file.
	auto missing = IPtr<FNPath>::adopt (new FNPath (u"/no/such/image.png", FNPath::kFile));
	EXPECT_EQ (nullptr, factory->getBitmapFactory ()->loadFromFile (static_cast<IPath2*> (missing.get ())));
}

TEST (GraphicsFactory, BitmapsFromDesktopImagesAndSurfaces)
{
	auto factory = makeFactory ();
	auto native = query<IMacOSXBitmapFactory> (factory->getBitmapFactory ());
	GdkPixbuf* pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, TRUE, 8, 2, 1);
	guint8* p = gdk_pixbuf_get_pixels (pixbuf);
	// A pixbuf holds bytes in the order red, green, blue, alpha, with straight alpha. The blue of
	// 255 at alpha 128 has to come out premultiplied as 0x80000080.
	const guint8 rgba[8] = {255, 0, 0, 255, 0, 0, 255, 128}; // red, half-transparent blue
	// Both pixels lie in the only row, so the padding a pixbuf may put between rows does not
	// matter.
	std::memcpy (p, rgba, 8);
	auto bitmap = IPtr<IBitmap>::adopt (native->createFromNSImage (pixbuf));
	// Dropped before the bitmap is read, so the bitmap cannot lean on the caller's reference.
	g_object_unref (pixbuf);
	ASSERT_TRUE (bitmap);
	EXPECT_EQ ((std::vector<uint32>{0xFFFF0000, 0x80000080}), pixelsOf (bitmap.get ()));
	EXPECT_EQ (nullptr, native->createFromNSImage (nullptr));

	auto quartz = query<IQuartzBitmapFactory> (factory->getBitmapFactory ());
	// A new image surface starts zeroed, and in this format the top byte is unused. The 0xFF in
	// the alpha expected below therefore has to come from the bitmap's side.
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, 5, 3);
	auto fromSurface = IPtr<IBitmap>::adopt (quartz->createFromImage (surface));
	cairo_surface_destroy (surface);
	ASSERT_TRUE (fromSurface);
	EXPECT_EQ (5.0, fromSurface->getSize ().width);
	EXPECT_EQ (0xFF000000u, pixelsOf (fromSurface.get ())[0]); // RGB24 reads opaque
}
