/*
 * Checks the draw context by what arrives at a recording device, which keeps its pen, brush and
 * font readable and notes drawing calls as lines of text. Most tests call through the IDrawContext
 * face as a client would, then compare the lines that take hands back and removes from the record.
 * The later tests swap the device for none, for a view's port and for the offscreen context, whose
 * result is read back as pixels. Together they fix the conversions, the order of calls and the
 * cases in which nothing may be drawn.
 */
#include "ui/graphics/udrawcontext.h"

#include "core/classfactory.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uoffscreencontext.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

// Members are built in this order and destroyed in reverse: the scope exists before any graphics
// object and outlasts them, and the context is there before face points into it. The context holds
// its own reference to the device, next to the fixture's.
struct DrawContextTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	IPtr<uitest::RecordingDrawDevice> device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	IPtr<UDrawContext> context = IPtr<UDrawContext>::adopt (new UDrawContext (device.get ()));
	IDrawContext* face = context.get ();
};

/** A host polygon made through the class registry, as a client makes it. */
IPtr<IPolygon2> makePolygon (const FUID& id)
{
	// The cast back from FUnknown is valid because the registry's factory function converts from
	// the IPolygon2 base for both IDs. adopt takes over the reference the new object starts with.
	FUnknown* made = ClassFactory::instance ()->createInstance (id.toTUID ());
	return IPtr<IPolygon2>::adopt (static_cast<IPolygon2*> (made));
}

/** An object of somebody else's that offers only a platform bitmap. */
class ForeignBitmap : public FObject
{
public:
	explicit ForeignBitmap (Graphics::IBitmap* bitmap) : bitmap (IPtr<Graphics::IBitmap>::share (bitmap)) {}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		// The query is passed on to the wrapped bitmap, so the caller receives the bitmap's own
		// interface and not this object. Other IDs fail, which is why it cannot be taken for a
		// UBitmap.
		if (Graphics::IBitmap::iid.equals (_iid))
			return bitmap->queryInterface (_iid, obj);
		*obj = nullptr;
		return kNoInterface;
	}
	IPtr<Graphics::IBitmap> bitmap;
};

} // namespace

TEST_F (DrawContextTest, PackedColoursAndFloatAlphasBecomeOurChannels)
{
	// 0.5 × 65535 is 32767.5, and the fraction is dropped.
	face->setPen (0xFF000000, 3, 0.5f);
	EXPECT_EQ (device->pen.color, UColor (0, 0, 0, 32767));
	EXPECT_EQ (device->pen.width, 3);
	face->setPen (0x80123456, 1, 1.0f);
	EXPECT_EQ (device->pen.color, UColor (0x1200, 0x3400, 0x5600, 65535)) << "the packed alpha is replaced";
	// 0.25 × 65535 is 16383.75, stored as 16383; the packed alpha FF has no effect.
	face->setBrush (0xFFFF8000, 0.25f);
	EXPECT_EQ (device->brush.color, UColor (0xFF00, 0x8000, 0, 16383));
	face->setBrush (0xFFFFFFFF, 7.f);
	EXPECT_EQ (device->brush.color.alpha, 65535) << "clamped";
	face->setBrush (0xFFFFFFFF, -1.f);
	EXPECT_EQ (device->brush.color.alpha, 0);

	// Fonts: the current face kept for no name, the size, style and alpha
	// set; the font colour takes all four channels of the packed word.
	device->font.setFace (ConstString (u"Kept Face"));
	// A null name takes the device's font as the starting point, so the face set just above must
	// survive the call.
	face->setFont (nullptr, 17, 1, 0.5f);
	EXPECT_EQ (device->font.getFaceName (), String (u"Kept Face"));
	EXPECT_EQ (device->font.getSize (), 17);
	EXPECT_EQ (device->font.getStyle (), 1);
	EXPECT_EQ (device->font.getColor ().alpha, 32767);
	face->setFont (u"Other Face", 12, 0, 1.f);
	EXPECT_EQ (device->font.getFaceName (), String (u"Other Face"));
	// Each byte moves to the high half of its channel, so 0x40 becomes 0x4000. The size stays 12,
	// as only the colour of the copied font changes.
	face->setFontColor (0x40102030);
	EXPECT_EQ (device->font.getColor (), UColor (0x1000, 0x2000, 0x3000, 0x4000));
	EXPECT_EQ (device->font.getSize (), 12);
	auto ours = IPtr<UFont>::adopt (new UFont (u"Given", 21));
	face->setFontObject (static_cast<FObject*> (ours.get ()));
	EXPECT_EQ (device->font.getSize (), 21);
	// A UColor is an object of this program but no UFont, so it is the class test that has to turn
	// it down. Neither this call nor the null one may disturb the size of 21.
	auto notAFont = IPtr<UColor>::adopt (new UColor);
	face->setFontObject (static_cast<FObject*> (notAFont.get ()));
	face->setFontObject (nullptr);
	EXPECT_EQ (device->font.getSize (), 21);
}

TEST_F (DrawContextTest, ShapesDrawByModeAndPolygonsComeFromTheRegistry)
{
	// One row a mode, with the calls expected for a rectangle and for an ellipse; for mode 2 the
	// order matters, fill before frame.
	struct Case
	{
		int32 mode;
		std::vector<std::string> rect;
		std::vector<std::string> ellipse;
	};
	// 6.28319 is the full turn 6.2831855 as printed with six digits. Modes 3 and -1 expect empty
	// lists, since unknown modes draw nothing.
	const Case cases[] = {
	    {0, {"frameRect 1,2,11,12"}, {"frameEllipse 1,2,11,12 0 6.28319"}},
	    {1, {"drawRect 1,2,11,12"}, {"fillEllipse 1,2,11,12 0 6.28319"}},
	    {2, {"drawRect 1,2,11,12", "frameRect 1,2,11,12"},
	     {"fillEllipse 1,2,11,12 0 6.28319", "frameEllipse 1,2,11,12 0 6.28319"}},
	    {3, {}, {}},
	    {-1, {}, {}},
	};
	const Kpx::ViewRect rect{1, 2, 11, 12};
	for (const Case& c : cases)
	{
		face->drawRect (&rect, c.mode);
		// take empties the record, so each comparison sees only the calls made since the one
		// before.
		EXPECT_EQ (device->take (), c.rect) << c.mode;
		face->drawEllipse (&rect, c.mode);
		EXPECT_EQ (device->take (), c.ellipse) << c.mode;
	}

	const Kpx::ViewPoint from{3, 4}, to{30, 40};
	face->drawLine (&from, &to);
	EXPECT_EQ (device->take (), (std::vector<std::string>{"moveTo 3,4", "lineTo 30,40"}));

	// Both polygon IDs make a host polygon; int points and double points.
	for (const FUID& id : {IPolygon::iid, IPolygon2::iid})
	{
		auto polygon = makePolygon (id);
		ASSERT_NE (polygon.get (), nullptr);
		const Kpx::ViewPoint a{0, 0}, b{10, 0};
		polygon->addPoint (&a);
		polygon->addPoint (&b);
		// Fractions that would be lost if the points were kept as integers; they must appear
		// unchanged in the device's lines.
		polygon->addPointF (5.5, 8.25);
		face->drawPolygon (polygon.get (), 2);
		EXPECT_EQ (device->take (), (std::vector<std::string>{"fillPolygon 0,0 10,0 5.5,8.25",
		                                                      "framePolygon 0,0 10,0 5.5,8.25"}));
		face->drawPolyline (polygon.get ());
		EXPECT_EQ (device->take (), (std::vector<std::string>{"drawPolyline 0,0 10,0 5.5,8.25"}));
		// Cleared: nothing; the next points start a new figure.
		polygon->clear ();
		face->drawPolygon (polygon.get (), 0);
		face->drawPolyline (polygon.get ());
		EXPECT_TRUE (device->take ().empty ());
		// A single point is enough for the polygon to be handed on; only a count of zero is held
		// back. The old points must not reappear.
		polygon->addPoint (&b);
		face->drawPolygon (polygon.get (), 0);
		EXPECT_EQ (device->take (), (std::vector<std::string>{"framePolygon 10,0"}));
	}
	auto notAPolygon = IPtr<UColor>::adopt (new UColor);
	face->drawPolygon (static_cast<FObject*> (notAPolygon.get ()), 1);
	face->drawPolyline (nullptr);
	EXPECT_TRUE (device->take ().empty ());
}

TEST_F (DrawContextTest, TextsClipsAndBitmapsPassThrough)
{
	const Kpx::ViewRect rect{0, 0, 100, 20};
	// 0x01 | 0x40 is 65, the flags in the expected line; the 0 after it is the inset.
	face->drawString (u"Gain", &rect, 0x01, 0x40);
	EXPECT_EQ (device->take (), (std::vector<std::string>{"drawString Gain 0,0,100,20 65 0"}));
	int32 width = -1;
	face->getStringWidth (u"abc", &width);
	EXPECT_EQ (width, device->getStringWidth (u"abc"));

	const Kpx::ViewRect clip{5, 6, 50, 60};
	face->setClipRect (&clip);
	Kpx::ViewRect back{};
	face->getClipRect (&back);
	EXPECT_EQ (back.left, 5);
	EXPECT_EQ (back.bottom, 60);
	// Drops whatever the clip calls recorded, so that the bitmap comparison starts from an empty
	// record.
	device->take ();

	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (8, 8), 1));
	FUnknown* ours = static_cast<FObject*> (bitmap.get ());
	const Kpx::ViewPoint at{2, 3};
	const Kpx::ViewRect source{0, 0, 8, 8}, target{10, 10, 26, 26};
	face->drawBitmapAt (ours, &at);
	face->drawBitmap (ours, &source, &target);
	// Drives both the calls and the expected lines below. 300 and -5 lie outside a byte and must
	// arrive as 255 and 0, not wrapped to 44 and 251.
	struct
	{
		int32 alpha;
		const char* call;
	} alphas[] = {{255, "drawBitmapAlpha 0,0,8,8 10,10,26,26 255"},
	              {0, "drawBitmapAlpha 0,0,8,8 10,10,26,26 0"},
	              {300, "drawBitmapAlpha 0,0,8,8 10,10,26,26 255"},
	              {-5, "drawBitmapAlpha 0,0,8,8 10,10,26,26 0"}};
	for (const auto& each : alphas)
		face->drawBitmapAlpha (ours, &source, &target, each.alpha);
	// drawBitmapAt reaches the device as drawBitmap, to which it forwards. The alpha lines are
	// appended in the order of the calls.
	std::vector<std::string> expected{"drawBitmap 2,3 0", "drawBitmapRect 0,0,8,8 10,10,26,26 0"};
	for (const auto& each : alphas)
		expected.push_back (each.call);
	EXPECT_EQ (device->take (), expected);

	// A platform bitmap of somebody else's is wrapped for the call; other
	// objects draw nothing.
	ASSERT_NE (bitmap->getPlatformBitmap (), nullptr);
	auto foreign = IPtr<ForeignBitmap>::adopt (new ForeignBitmap (bitmap->getPlatformBitmap ()));
	// Of this call and the two after it only this one may leave a line: a UColor offers no
	// platform bitmap, and null is refused before any query.
	face->drawBitmapAt (foreign.get (), &at);
	auto notABitmap = IPtr<UColor>::adopt (new UColor);
	face->drawBitmapAt (static_cast<FObject*> (notABitmap.get ()), &at);
	face->drawBitmap (nullptr, &source, &target);
	EXPECT_EQ (device->take (), (std::vector<std::string>{"drawBitmap 2,3 0"}));
}

TEST_F (DrawContextTest, WithoutADeviceEveryOperationDrawsNothing)
{
	// Null is accepted and detaches the device; kResultFalse reports that state and is not a
	// failure.
	EXPECT_EQ (context->setPort (nullptr), kResultFalse);
	auto polygon = makePolygon (IPolygon2::iid);
	const Kpx::ViewPoint a{1, 1};
	// The polygon gets a point so that the missing device, not an empty polygon, is the reason
	// nothing is drawn.
	polygon->addPoint (&a);
	const Kpx::ViewRect rect{0, 0, 10, 10};
	face->setPen (0xFF000000, 1, 1.f);
	face->setBrush (0xFF000000, 1.f);
	face->setFont (u"Face", 10, 0, 1.f);
	face->setFontColor (0xFF000000);
	face->drawLine (&a, &a);
	face->drawRect (&rect, 2);
	face->drawEllipse (&rect, 2);
	face->drawPolygon (polygon.get (), 2);
	face->drawPolyline (polygon.get ());
	face->drawString (u"x", &rect, 0, 0);
	face->setClipRect (&rect);
	face->scrollRect (&rect, &a);
	// A value no text width would have, so any write to it would show; the clip rectangle below is
	// preset for the same purpose.
	int32 width = -7;
	face->getStringWidth (u"x", &width);
	EXPECT_EQ (width, -7) << "untouched";
	Kpx::ViewRect clip{1, 2, 3, 4};
	face->getClipRect (&clip);
	EXPECT_EQ (clip.right, 3);
	// The fixture still holds the detached device, so its record can be read for calls that should
	// not have reached it.
	EXPECT_TRUE (device->calls.empty ());
	// The same context works again with a device attached: one fill, one recorded call.
	EXPECT_EQ (context->setPort (device.get ()), kResultOk);
	face->drawRect (&rect, 1);
	EXPECT_EQ (device->take ().size (), 1u);
}

TEST_F (DrawContextTest, OnAViewsPortTheClientDrawsInTheViewsPlace)
{
	auto window = IPtr<uitest::TestWindowView>::adopt (new uitest::TestWindowView (URect (0, 0, 300, 200)));
	// The view is 100 wide and 60 high, with its corner at 40,30 of the window; the numbers
	// expected below follow from this.
	auto* view = new UView (URect (40, 30, 140, 90));
	window->addView (view);
	window->setDrawDevice (device.get ());
	{
		// The inner block ends the port and its context before the record is read and before the
		// window loses its device.
		auto port = IPtr<UDrawPort>::adopt (new UDrawPort (view));
		auto onPort = IPtr<UDrawContext>::adopt (new UDrawContext (port.get ()));
		const Kpx::ViewRect rect{0, 0, 10, 10};
		onPort->drawRect (&rect, 1);
		// Larger than the view on every side: the port must cut it to the view, so left reads 0
		// and right reads 100 in the view's own coordinates.
		const Kpx::ViewRect wide{-100, -100, 500, 500};
		onPort->setClipRect (&wide);
		Kpx::ViewRect clip{};
		onPort->getClipRect (&clip);
		EXPECT_EQ (clip.left, 0) << "kept inside the view";
		EXPECT_EQ (clip.right, 100);
		// No platform window behind the test window: scrolling does nothing.
		const Kpx::ViewPoint by{0, 5};
		onPort->scrollRect (&rect, &by);
	}
	std::vector<std::string> calls = device->take ();
	ASSERT_FALSE (calls.empty ());
	// The client's 0,0,10,10 moved by the view's 40,30. The line is searched for, so other calls
	// the port makes do not matter.
	EXPECT_NE (std::find (calls.begin (), calls.end (), "drawRect 40,30,50,40"), calls.end ());
	window->setDrawDevice (nullptr);
}

TEST_F (DrawContextTest, TheOffscreenContextDrawsIntoItsBitmap)
{
	FUnknown* made = ClassFactory::instance ()->createInstance (IOffscreenContext::iid.toTUID ());
	auto offscreen = IPtr<IOffscreenContext>::adopt (static_cast<IOffscreenContext*> (made));
	// The offscreen object is asked for its drawing face, which comes with a reference of its own;
	// both pointers refer to one object.
	void* drawFace = nullptr;
	ASSERT_EQ (offscreen->queryInterface (IDrawContext::iid, &drawFace), kResultOk);
	auto drawing = IPtr<IDrawContext>::adopt (static_cast<IDrawContext*> (drawFace));
	const Kpx::ViewRect rect{0, 0, 4, 4};
	drawing->setBrush (0xFF00FF00, 1.f);
	drawing->drawRect (&rect, 1); // no bitmap yet: nothing
	ASSERT_EQ (offscreen->createBitmap (4, 4), kResultOk);
	// The brush is set again because the earlier one had no device to be kept in.
	drawing->setBrush (0xFF00FF00, 1.f);
	drawing->drawRect (&rect, 1);
	FUnknown* out = nullptr;
	ASSERT_EQ (offscreen->getBitmap (&out, 0), kResultOk);
	auto* bitmap = FCast<UBitmap> (static_cast<FObject*> (out));
	ASSERT_NE (bitmap, nullptr);
	UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kReadStraight);
	// Row 1, four bytes in: the pixel at 1,1, inside the filled 4 by 4 square.
	const uint8* pixel = access.getRow (1) + 4;
	// The byte order of a pixel is taken from the access object's indices, so the test does not
	// depend on one layout.
	EXPECT_EQ (pixel[access.greenIndex], 255);
	EXPECT_EQ (pixel[access.redIndex], 0);
	EXPECT_EQ (pixel[access.alphaIndex], 255);
}
