/*
 * Checks what UBitmap's operations tell the filters, what they do to the pixels, and how image
 * codecs are listed and used for saving. For the first part, RecordingFilters installs a graphics
 * factory whose filters are RecordingFilter wrappers: each writes its parameters to one shared log
 * and passes them on to the real filter, so the operations still take effect. A test runs an
 * operation and then takes the log, which also empties it for the next one. The remaining tests
 * use the normal factory and compare pixels, pointers and files.
 */
#include "core/fvariant.h"
#include "core/ihostservices.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "platform/graphics/ibitmapfilter.h"
#include "platform/linux/graphics/bitmapfilter.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uimagefiles.h"
#include "vdtest/tempfolder.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using Lines = std::vector<std::string>;

namespace
{

// One log for the whole process, since filters are created through a plain function that has no
// scene to refer to. RecordingFilters clears it at its start.
Lines& filterLog ()
{
	static Lines log;
	return log;
}

// A built-in filter that writes every parameter set on it to the log
// ("Rotate angle=0.25").
class RecordingFilter : public FObject, public Graphics::IBitmapFilter
{
public:
	// Takes over the caller's reference to the inner filter, which the destructor gives back.
	RecordingFilter (const char* name, Graphics::IBitmapFilter* inner) : name (name), inner (inner) {}
	~RecordingFilter () override { inner->release (); }

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (Graphics::IBitmapFilter::iid.equals (_iid))
		{
			// The caller gets a reference of its own. The cast picks the IBitmapFilter part of the
			// object, whose address can differ from that of the FObject part.
			addRef ();
			*obj = static_cast<Graphics::IBitmapFilter*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	// Both bases declare these methods; forwarding to FObject gives the object a single reference
	// count, whichever base it's used through.
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	int32 countParameters (bool isOutput) override { return inner->countParameters (isOutput); }
	const char8* getParameterName (int32 index, bool isOutput) override
	{
		return inner->getParameterName (index, isOutput);
	}
	int32 getParameterType (int32 index, bool isOutput) override { return inner->getParameterType (index, isOutput); }
	tresult setParameter (const char8* parameter, const FVariant& value) override
	{
		// Numbers are written in the stream's default form, so 1.0 appears as "1" and 0.25 as
		// "0.25". Integers are in hexadecimal to keep colours readable, a vector reads "2x1", and
		// other values are just "object".
		std::ostringstream line;
		line << name << " " << parameter << "=";
		if (value.kind () == FVariant::kFloat)
			line << value.floatValue;
		else if (value.kind () == FVariant::kInteger)
			line << std::hex << value.intValue;
		else if (void* face = nullptr;
		         value.object && value.object->queryInterface (Graphics::IVector::iid, &face) == kResultOk)
		{
			// Adopts the reference that queryInterface gave, so that logging doesn't leak the
			// vector.
			auto vector = IPtr<Graphics::IVector>::adopt (static_cast<Graphics::IVector*> (face));
			line << vector->getX () << "x" << vector->getY ();
		}
		else
			line << "object";
		// Logged before the call is passed on, so a parameter the inner filter refuses shows up as
		// well.
		filterLog ().push_back (line.str ());
		return inner->setParameter (parameter, value);
	}
	tresult getParameter (const char8* parameter, FVariant& value, bool isOutput) override
	{
		return inner->getParameter (parameter, value, isOutput);
	}

private:
	std::string name;
	Graphics::IBitmapFilter* inner;
};

Graphics::IBitmapFilter* recordingCreator (const char8* name, FUnknown* context)
{
	// Unknown names stay null, as with the creator it wraps.
	Graphics::IBitmapFilter* inner = Graphics::BitmapFilterImplementation::createBuiltinFilter (name, context);
	return inner ? new RecordingFilter (name, inner) : nullptr;
}

// A drawing factory of the test's own whose filters record their
// parameters; the process-wide one comes back at the end.
struct RecordingFilters
{
	// Holds a reference to the process-wide factory while another takes its place. As a member
	// it's set before the constructor body swaps the two.
	IPtr<Graphics::IFactory> saved = IPtr<Graphics::IFactory>::share (getGraphicsFactory (true));
	IPtr<Graphics::IFactory> own = IPtr<Graphics::IFactory>::adopt (Graphics::createPlatformGraphicsFactory ("default"));

	RecordingFilters ()
	{
		setGraphicsFactory (own.get ());
		Graphics::IBitmapFilterFactory* filters = own->getBitmapFilterFactory ();
		for (const char* name : {"AdjustHSL", "Desaturate", "ReplaceColor", "Tint", "Mirror", "Rotate", "PNMScale"})
		{
			// The built-in entry is removed first, so the name can only lead to the recording
			// creator.
			filters->unregisterFilter (name);
			filters->registerFilter (&recordingCreator, name);
		}
		filterLog ().clear ();
	}
	// Runs before the members are released, so the old factory is back in place before the test's
	// own loses this reference.
	~RecordingFilters () { setGraphicsFactory (saved.get ()); }

	/** The log without the "Bitmap" lines. */
	Lines take ()
	{
		// filteredCopy and filterInPlace both set the input bitmap, which would add the same
		// "Bitmap=object" line to each expectation.
		Lines lines;
		for (const std::string& line : filterLog ())
			if (line.find (" Bitmap=") == std::string::npos)
				lines.push_back (line);
		filterLog ().clear ();
		return lines;
	}
};

// Lets a case throw away a returned copy, which may be null.
void drop (UBitmap* bitmap)
{
	if (bitmap)
		bitmap->release ();
}

IPtr<FNPath> nativePath (const std::string& text)
{
	auto path = IPtr<FNPath>::adopt (new FNPath);
	path->setNativePath (text.c_str ());
	return path;
}

} // namespace

TEST (BitmapFilters, SetTheParametersInTheirUnits)
{
	RecordingFilters r;
	auto bitmap = uitest::filledBitmap (4, 2, 0xFF336699);
	struct Case
	{
		const char* what;
		std::function<void (UBitmap&)> run;
		Lines expected;
	};
	// Declared outside the table because two of its lambdas refer to them when they run.
	const int32 toSmall[2] = {2, 1}, toTiny[2] = {1, 1};
	// The expected lines follow from the conversions in UBitmap: a hue of 180 gives 180 / 360 +
	// 0.5 = 1, a saturation of -100 gives -100 / 200 + 0.5 = 0, and 150 percent gives 150 % 101 =
	// 49, so 0.49. The order of the lines is the order in which the parameters are set.
	const Case cases[] = {
	    {"adjustHSL (0, 0, 0)", [] (UBitmap& b) { b.adjustHSL (0, 0, 0); },
	     {"AdjustHSL hueOffset=0.5", "AdjustHSL saturationShift=0.5", "AdjustHSL luminanceShift=0.5"}},
	    {"adjustHSL (180, -100, 100)", [] (UBitmap& b) { b.adjustHSL (180, -100, 100); },
	     {"AdjustHSL hueOffset=1", "AdjustHSL saturationShift=0", "AdjustHSL luminanceShift=1"}},
	    {"tintPercent 150", [] (UBitmap& b) { b.tintPercent (UColor (0xFF102030u), 150); },
	     {"Tint color=ff102030", "Tint factor=0.49"}},
	    {"tintPercent 100", [] (UBitmap& b) { b.tintPercent (UColor (0xFF102030u), 100); },
	     {"Tint color=ff102030", "Tint factor=1"}},
	    {"rotated 90", [] (UBitmap& b) { drop (b.rotated (true, 90)); },
	     {"Rotate angle=0.25", "Rotate extend=1", "Rotate interpolation=1"}},
	    {"mirrored", [] (UBitmap& b) { drop (b.mirrored (true, false)); },
	     {"Mirror horizontal=1", "Mirror vertical=0"}},
	    {"desaturate", [] (UBitmap& b) { b.desaturate (0.5f, 0.25f); },
	     {"Desaturate grayFactor=0.5", "Desaturate alphaFactor=0.25"}},
	    {"createScaled quality 1", [&] (UBitmap& b) { drop (b.createScaled (toSmall, 1)); },
	     {"PNMScale destinationSize=2x1"}},
	    // Shrinking more than twofold passes through the halfway size.
	    {"createScaled quality 0", [&] (UBitmap& b) { drop (b.createScaled (toTiny, 0)); },
	     {"PNMScale destinationSize=2x1", "PNMScale destinationSize=1x1"}},
	};
	for (const Case& c : cases)
	{
		// The cases share one bitmap, and some change it in place. That doesn't matter here, since
		// only parameters are compared.
		c.run (*bitmap);
		EXPECT_EQ (c.expected, r.take ()) << c.what;
	}
}

TEST (BitmapFilters, CopiesKeepTheSourceAndInPlaceEditsReplaceThePixels)
{
	// One red and one blue pixel, so a horizontal mirror shows as a swap of the two.
	auto bitmap = uitest::bitmapOfWords (2, 1, {0xFFFF0000, 0xFF0000FF});
	bitmap->setOpacity (0.75);
	Graphics::IBitmap* before = bitmap->getPlatformBitmap ();
	auto copy = IPtr<UBitmap>::adopt (bitmap->mirrored (true, false));
	ASSERT_TRUE (copy);
	EXPECT_EQ (0.75, copy->getOpacity ());
	EXPECT_EQ (0xFF0000FFu, uitest::pixelAt (*copy, 0, 0));
	EXPECT_EQ (0xFFFF0000u, uitest::pixelAt (*bitmap, 0, 0)) << "the source stays";
	// The pointer is compared too, which proves that the source didn't even get an equal
	// replacement.
	EXPECT_EQ (before, bitmap->getPlatformBitmap ());

	EXPECT_TRUE (bitmap->mirror (true, false));
	EXPECT_NE (before, bitmap->getPlatformBitmap ());
	EXPECT_EQ (0xFF0000FFu, uitest::pixelAt (*bitmap, 0, 0));
	// Unchanged by the parameters: the filter hands back the same pixels.
	Graphics::IBitmap* now = bitmap->getPlatformBitmap ();
	EXPECT_TRUE (bitmap->adjustHSL (0, 0, 0));
	EXPECT_EQ (now, bitmap->getPlatformBitmap ());

	// A quarter turn with extend swaps the sides, so 2 x 1 becomes 1 x 2.
	auto turned = IPtr<UBitmap>::adopt (bitmap->rotated (true, 90));
	ASSERT_TRUE (turned);
	EXPECT_EQ (1, turned->getWidth ());
	EXPECT_EQ (2, turned->getHeight ());
	// The first pixel is blue since the mirroring above, and this factor takes it to full white.
	auto grey = IPtr<UBitmap>::adopt (bitmap->desaturated (3.0f, 1.0f));
	EXPECT_EQ (0xFFFFFFFFu, uitest::pixelAt (*grey, 0, 0));

	// A filter without output (a tint without luminance) leaves no pixels.
	EXPECT_FALSE (bitmap->tint (UColor (0xFF000000u), 1.0f));
	// filterInPlace stores the missing output as well, so the bitmap ends up empty; the checks
	// after this rely on that state.
	EXPECT_FALSE (bitmap->isValid ());
	EXPECT_EQ (0, bitmap->getWidth ());
	// Without pixels: no copies, no edits.
	EXPECT_EQ (nullptr, bitmap->mirrored (true, true));
	EXPECT_EQ (nullptr, bitmap->rotated (false, 10));
	EXPECT_FALSE (bitmap->desaturate (1, 1));
	EXPECT_FALSE (bitmap->tint (UColor (0xFFFF0000u), 1.0f));
	EXPECT_EQ (nullptr, UBitmap::createFilter ("Unknown"));
}

TEST (ImageFiles, ListCodecsOnceAndTheTypesTheyReadOrWrite)
{
	IList* codecs = UImageFiles::getImageCodecs ();
	ASSERT_TRUE (codecs);
	// The same pointer shows that the second call used the cached list.
	EXPECT_EQ (codecs, UImageFiles::getImageCodecs ());
	EXPECT_GT (codecs->getCount (), 1);

	CmArray readable, writable;
	UImageFiles::collectImageFileTypes (readable, false);
	UImageFiles::collectImageFileTypes (writable, true);
	EXPECT_EQ (CmContainer::kOwns, writable.ownership);
	// At least one more type can be read than written, so the flag really filters.
	EXPECT_GT (readable.size (), writable.size ());
	bool png = false;
	for (int32 i = 0; i < writable.size (); i++)
	{
		auto* type = FCast<FFileType> (writable.at (i));
		ASSERT_TRUE (type);
		// Leads each listed type back to a codec, which must be one that can encode; otherwise the
		// save dialog would offer a type that saveToFile refuses.
		Graphics::IBitmapCodec* codec = UImageFiles::findImageCodec (*type);
		ASSERT_TRUE (codec);
		EXPECT_TRUE (codec->canEncode ()) << "only writers are listed";
		png = png || type->getShortExtension () == ConstString (u"png");
	}
	EXPECT_TRUE (png);

	vdtest::TempFolder folder;
	EXPECT_TRUE (UImageFiles::canSaveImageFile (*nativePath (folder.file ("a.png"))));
	// The extension is matched without regard to case. None of these files needs to exist.
	EXPECT_TRUE (UImageFiles::canSaveImageFile (*nativePath (folder.file ("b.JPEG"))));
	EXPECT_FALSE (UImageFiles::canSaveImageFile (*nativePath (folder.file ("c.notanimage"))));
	UImageFiles::releaseImageCodecs ();
}

TEST (ImageFiles, SaveWritesADecodableFileOrNothing)
{
	vdtest::TempFolder folder;
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (3, 2), 0));
	{
		// The block ends the access before the bitmap is saved.
		UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kWritePremultiplied);
		for (int32 y = 0; y < 2; y++)
			for (int32 x = 0; x < 3; x++)
				reinterpret_cast<uint32*> (access.getRow (y))[x] = 0xFF000000u | uint32 (x * 80) << 16 | uint32 (y * 200);
	}
	auto path = nativePath (folder.file ("saved.png"));
	ASSERT_TRUE (bitmap->saveToFile (*path));
	UBitmap loaded (*path);
	ASSERT_TRUE (loaded.isValid ());
	for (int32 y = 0; y < 2; y++)
		for (int32 x = 0; x < 3; x++)
			EXPECT_EQ (uitest::pixelAt (*bitmap, x, y), uitest::pixelAt (loaded, x, y)) << x << "," << y;

	// No codec writes the type: false and no file.
	EXPECT_FALSE (bitmap->saveToFile (*nativePath (folder.file ("saved.notanimage"))));
	EXPECT_FALSE (std::filesystem::exists (folder.file ("saved.notanimage")));
	// Without pixels: false.
	UBitmap empty;
	EXPECT_FALSE (empty.saveToFile (*nativePath (folder.file ("empty.png"))));
	EXPECT_FALSE (std::filesystem::exists (folder.file ("empty.png")));

	// A save that cannot be completed leaves what was there and no partial
	// file beside it.
	std::filesystem::create_directory (folder.file ("busy.png"));
	std::filesystem::path kept = folder.path () / "busy.png" / "inside";
	std::FILE* marker = std::fopen (kept.c_str (), "w");
	std::fclose (marker);
	EXPECT_FALSE (bitmap->saveToFile (*nativePath (folder.file ("busy.png"))));
	EXPECT_TRUE (std::filesystem::exists (kept));
	int32 entries = 0;
	// Counts direct children only, so "inside" isn't included; a temporary file left behind would
	// make it three.
	for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator (folder.path ()))
		entries++;
	EXPECT_EQ (2, entries) << "saved.png and busy.png only";

	// Into a stream whose file type chooses the codec.
	FMemoryStream stream;
	stream.setFileType (FFileType (u"PNG", nullptr, u"png", u"png"));
	ASSERT_TRUE (bitmap->saveToStream (stream));
	// Makes sure there are enough bytes for the comparison with the eight-byte PNG signature.
	ASSERT_GT (stream.getSize (), 8);
	EXPECT_EQ (0, std::memcmp (stream.getData (), "\x89PNG\r\n\x1a\n", 8));
	FMemoryStream untyped;
	// Without a file type no codec is found, so nothing is encoded.
	EXPECT_FALSE (bitmap->saveToStream (untyped));
	UImageFiles::releaseImageCodecs ();
}
