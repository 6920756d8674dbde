/*
 * Builds image views directly or through createImage and checks the class, frame, bitmap list and
 * recorded bitmap draws that result. ImageScene supplies a root view on a recording device, and
 * MouseTarget collects the messages an image sends. Changes of a bound value are delivered
 * deferred, so the tests flush UpdateHandler between changing the value and looking at the image.
 * The part cache, the processed bitmap pool and the animator are shared state, so tests compare
 * against a starting count or release the instance themselves.
 */
#include "ui/controls/uimage.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/uanimation.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/ubitmapcache.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"

#include <gtest/gtest.h>

using ImageLines = std::vector<std::string>;

namespace
{

/** An image placed in a root drawing into a recording device. */
struct ImageScene
{
	// Declared before root, so it is destroyed after it; the destructor also detaches it from root
	// before either member goes.
	IPtr<uitest::RecordingDrawDevice> device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, 400, 300)));
	ImageScene () { root->setDrawDevice (device.get ()); }
	~ImageScene () { root->setDrawDevice (nullptr); }

	/** The bitmap draws of one draw call of the image. */
	ImageLines draw (UImage* image, const URect& area)
	{
		// Empties the record first, so that the second take returns only what this draw call
		// produced.
		device->take ();
		image->draw (area);
		ImageLines out;
		for (const std::string& line : device->take ())
			if (line.rfind ("drawBitmapRect ", 0) == 0)
				out.push_back (line.substr (15));
		// Each line is the source rectangle, the destination rectangle and a last number; the 15
		// characters cut off are "drawBitmapRect " with its space.
		return out;
	}
};

// Records each message as its id and the x of its "Where" point, or -1 when the message carries no
// point, as with "AnimationDone".
struct MouseTarget : CmObject
{
	std::vector<std::string> seen;
	int32 handleMessage (FMessage* message) override
	{
		UPoint* where = static_cast<UPoint*> (message->getCmObject ("Where", "UPoint"));
		seen.push_back (std::string (message->getId ()) + " " + std::to_string (where ? where->x : -1));
		return 1;
	}
};

} // namespace

TEST (ImageView, FactoryMakesTheClassOfTheType)
{
	IPtr<UBitmap> bitmap = adoptPtr (new uitest::RecordingBitmap (40, 30));
	struct Case
	{
		int32 type;
		const char* className;
	};
	// The type is matched as a combination, not bit by bit: 1 alone scales and 2 alone repeats,
	// but 3 gives a plain image, and so does 40 + 128. Bit 0 changes meaning with its company: 129
	// is 128 + 1 and stretches the nine parts, while 41 is 40 + 1 and stays an animated image.
	const Case cases[] = {
	    {0, "UImage"},          {3, "UImage"},          {1, "UScaledImage"},
	    {65537, "UScaledImage"}, {2, "URepeatedImage"}, {6, "URepeatedImage"},
	    {8, "URepeatedHorizontalMarginImage"},          {16, "URepeatedVerticalMarginImage"},
	    {128, "UTiledMarginImage"}, {129, "UScaledMarginImage"}, {256, "UTiledBorderImage"},
	    {512, "USnapScaledImage"}, {1024, "USnapScaledImage"}, {40, "UAnimatedImage"}, {41, "UAnimatedImage"},
	    {40 + 128, "UImage"},
	};
	for (const Case& c : cases)
	{
		IPtr<UImage> image = adoptPtr (createImage (URect (0, 0, 0, 0), bitmap.get (), c.type, URect (1, 2, 3, 4)));
		EXPECT_STREQ (image->getClassName (), c.className) << c.type;
		EXPECT_EQ (image->getFrame (), URect (0, 0, 40, 30)) << c.type; // sized by its bitmap
	}
	IPtr<UImage> keep = adoptPtr (createImage (URect (), bitmap.get (), 65537, URect ()));
	// 65537 is 65536 + 1; the view keeps just the aspect bit in its flags, not the scale bit that
	// chose its class.
	EXPECT_EQ (keep->getFlags (), 0x10000);

	// Nine-part images whose margins add up to 0 use 18; three-part ones keep theirs.
	for (const URect& m : {URect (0, 0, 0, 0), URect (-2, 0, 2, 0)})
	{
		// The sum decides, not the single margins: -2 + 0 + 2 + 0 is 0, so this rectangle is
		// replaced just like the empty one.
		IPtr<UImage> tiled = adoptPtr (createImage (URect (), bitmap.get (), 128, m));
		EXPECT_EQ (static_cast<UMarginImage*> (tiled.get ())->getMargins (), URect (18, 18, 18, 18));
	}
	IPtr<UImage> row = adoptPtr (createImage (URect (), bitmap.get (), 8, URect ()));
	EXPECT_EQ (static_cast<UMarginImage*> (row.get ())->getMargins (), URect ());
}

TEST (ImageView, DrawsInEveryMode)
{
	ImageScene scene;
	IPtr<UBitmap> bitmap = adoptPtr (new uitest::RecordingBitmap (10, 8));
	// Larger than any frame below, so the update area cuts nothing and the expected lines show the
	// fill mode alone.
	const URect all (-100, -100, 1000, 1000);
	struct Case
	{
		int32 type;
		URect frame;
		ImageLines expected;
	};
	// All cases use margins of 2 left and right, 0 top and bottom. Type 8 in a width of 14 leaves
	// 10 pixels between the side parts; the middle part is 6 wide (2 to 8), so it is drawn once
	// whole at 2 to 8 and once cut to 4 pixels at 8 to 12. In the narrow keep-aspect case, width 5
	// halves the 10 by 8 bitmap to 5 by 4, and (20 - 4) / 2 puts its top at 8.
	const Case cases[] = {
	    {0, {0, 0, 30, 20}, {"0,0,10,8 0,0,10,8 0"}},
	    {1, {0, 0, 30, 20}, {"0,0,10,8 0,0,30,20 0"}},
	    {65537, {0, 0, 30, 20}, {"0,0,10,8 10,6,20,14 0"}},  // fits: unscaled, centred
	    {65537, {0, 0, 5, 20}, {"0,0,10,8 0,8,5,12 0"}},     // too wide: width decides
	    {2, {0, 0, 25, 8}, {"0,0,10,8 0,0,10,8 0", "0,0,10,8 10,0,20,8 0", "0,0,5,8 20,0,25,8 0"}},
	    {4, {0, 0, 10, 12}, {"0,0,10,8 0,0,10,8 0", "0,0,10,4 0,8,10,12 0"}},
	    {8, {0, 0, 14, 8}, {"0,0,2,8 0,0,2,8 0", "2,0,8,8 2,0,8,8 0", "2,0,6,8 8,0,12,8 0", "8,0,10,8 12,0,14,8 0"}},
	    {16, {0, 0, 10, 12}, {"0,0,10,8 0,0,10,8 0", "0,0,10,4 0,8,10,12 0"}}, // margins 0 on top and bottom
	    {256, {0, 0, 14, 8}, {"0,0,2,8 0,0,2,8 0", "8,0,10,8 12,0,14,8 0"}},   // left and right columns only
	    {128, {0, 0, 14, 8}, {"0,0,2,8 0,0,2,8 0", "2,0,8,8 2,0,8,8 0", "2,0,6,8 8,0,12,8 0", "8,0,10,8 12,0,14,8 0"}},
	};
	for (const Case& c : cases)
	{
		UImage* image = createImage (c.frame, bitmap.get (), c.type, URect (2, 0, 2, 0));
		scene.root->addView (image);
		EXPECT_EQ (scene.draw (image, all), c.expected) << c.type;
		scene.root->removeView (image);
		image->release ();
	}
	// A plain image draws only the bitmap's part inside the update.
	UImage* plain = new UImage (URect (0, 0, 30, 20), bitmap.get ());
	scene.root->addView (plain);
	// The update cuts the left, top and right edges; the bottom stops at 8, the height of the
	// bitmap, although the update reaches 100.
	EXPECT_EQ (scene.draw (plain, URect (2, 3, 6, 100)), (ImageLines {"2,3,6,8 2,3,6,8 0"}));
	scene.root->removeView (plain);
	plain->release ();
}

TEST (ImageView, ScaledMarginPartsAreShared)
{
	IPtr<UBitmap> bitmap = uitest::filledBitmap (40, 40, 0xFF202020u);
	// The cache may already hold parts of other views, so the counts below are relative to this
	// one.
	const int32 before = UScaledMarginImage::countCachedParts ();
	UImage* first = createImage (URect (0, 0, 100, 60), bitmap.get (), 129, URect (10, 10, 10, 10));
	UImage* second = createImage (URect (0, 0, 80, 80), bitmap.get (), 129, URect (10, 10, 10, 10));
	// Two views with the same bitmap and margins add five entries, not ten; the four corners are
	// drawn from the bitmap itself and need none.
	EXPECT_EQ (UScaledMarginImage::countCachedParts (), before + 5);
	EXPECT_EQ (UScaledMarginImage::partUseCount (bitmap.get (), URect (10, 10, 30, 30)), 2); // the centre
	// Gives back one use of each part; the entries stay because the second view still uses them.
	first->release ();
	EXPECT_EQ (UScaledMarginImage::partUseCount (bitmap.get (), URect (10, 10, 30, 30)), 1);

	ImageScene scene;
	scene.root->addView (second);
	ImageLines drawn = scene.draw (second, URect (0, 0, 80, 80));
	ASSERT_EQ (drawn.size (), 9u);
	EXPECT_EQ (drawn[0], "0,0,10,10 0,0,10,10 0");  // corner unscaled
	// The source starts at 0,0 because the centre is a cut bitmap of its own, 20 by 20 (40 less 10
	// on each side); it fills the 80 by 80 view less the same margins.
	EXPECT_EQ (drawn[4], "0,0,20,20 10,10,70,70 0"); // centre part stretched
	scene.root->removeView (second);
	second->release ();
	// The last view using the parts is gone, so all five entries have left the cache.
	EXPECT_EQ (UScaledMarginImage::countCachedParts (), before);
}

TEST (ImageView, SnapScaledSizesAndValues)
{
	// Released here and again at the end, so that the test neither starts from scaled copies made
	// earlier nor leaves its own behind.
	UBitmapCache::UProcessedBitmapPool::releaseInstance ();
	IPtr<UBitmap> bitmap = uitest::filledBitmap (20, 16, 0xFF00FF00u);
	struct Case
	{
		int32 type, width, height;
		UPoint expected;
	};
	// Only the snapped side follows the view; the other keeps the bitmap's 16 high or 20 wide. The
	// multiple of 32 is strictly above the size: 100 gives 128, but 128, already a multiple, gives
	// 160.
	const Case cases[] = {{512, 100, 30, {128, 16}}, {512, 128, 30, {160, 16}}, {1024, 50, 64, {20, 96}}};
	for (const Case& c : cases)
	{
		IPtr<UImage> image = adoptPtr (createImage (URect (0, 0, c.width, c.height), bitmap.get (), c.type, URect ()));
		EXPECT_EQ (static_cast<USnapScaledImage*> (image.get ())->getTargetSize (), c.expected) << c.width;
	}

	// A bound integer selects by index; out of range shows nothing.
	IPtr<UImage> image = adoptPtr (new UImage (URect (0, 0, 10, 10), bitmap.get ()));
	IPtr<UBitmap> second = uitest::filledBitmap (2, 2, 0xFF0000FFu);
	IPtr<UBitmap> third = uitest::filledBitmap (3, 3, 0xFFFF0000u);
	image->addBitmap (second.get ());
	image->addBitmap (third.get ());
	IPtr<UIntValue> value = adoptPtr (new UIntValue (0, 10));
	value->setValue (2);
	// Bound after the value was set to 2, so the image has to take up a value that already stands,
	// not only later changes.
	image->setValue (value.get ());
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (image->getBitmap (), third.get ());
	// The list holds three bitmaps, at indices 0 to 2, so 5 selects none.
	value->setValue (5);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (image->getBitmap (), nullptr);

	// A bitmap value replaces every bitmap.
	IPtr<UBitmapValue> bitmapValue = adoptPtr (new UBitmapValue);
	bitmapValue->setBitmap (second.get ());
	// The checks that follow need no flush: setValue applies a bitmap value before it returns.
	image->setValue (bitmapValue.get ());
	EXPECT_EQ (image->countBitmaps (), 1);
	EXPECT_EQ (image->getBitmap (), second.get ());
	// Unbinds while the value still exists; bitmapValue is declared after image, so it is
	// destroyed first.
	image->setValue (nullptr);
	UBitmapCache::UProcessedBitmapPool::releaseInstance ();
}

TEST (ImageView, MouseReachesTheMessageTargetOnly)
{
	IPtr<UImage> image = adoptPtr (new UImage (URect (0, 0, 10, 10), nullptr));
	EXPECT_FALSE (image->acceptsMouse ());
	image->onMouseDown (UPoint (3, 4)); // no target: nothing sent
	MouseTarget target;
	image->setMessageTarget (&target);
	EXPECT_TRUE (image->acceptsMouse ());
	image->onMouseDown (UPoint (3, 4));
	image->onMouseMove (UPoint (5, 4));
	image->onMouseUp (UPoint (6, 4));
	EXPECT_EQ (target.seen, (std::vector<std::string> {"MouseDown 3", "MouseMove 5", "MouseUp 6"}));
}

TEST (ImageView, ResourceBitmapsByNumber)
{
	// Makes resource bitmaps 100, 101 and 102; the first becomes current.
	IPtr<UImage> image = adoptPtr (new UImage (URect (0, 0, 10, 10), 100, 3, nullptr));
	EXPECT_EQ (image->countBitmaps (), 3);
	EXPECT_NE (image->getBitmap (), nullptr);
	EXPECT_STREQ (image->getBitmap ()->getClassName (), "UBitmapResource");
	EXPECT_FALSE (image->addBitmap (nullptr));
}

TEST (ImageView, AnimatedImageStepsItsFilmStrip)
{
	uitest::HeadlessScope headless;
	UController controller {1};
	IPtr<UBitmap> frames = uitest::filledBitmap (40, 10, 0xFF00FF00u);
	// Four frames side by side in the 40 by 10 bitmap, each shown for 50 ms.
	IPtr<UFilmStrip> strip = adoptPtr (new UFilmStrip (frames.get (), 4, 1, 50, 0));
	struct Case
	{
		int32 type;
		bool startsOnOpen;
	};
	for (const Case c : {Case {40, false}, Case {41, true}})
	{
		IPtr<UImage> image = adoptPtr (createImage (URect (0, 0, 10, 10), strip.get (), c.type, URect ()));
		auto* animated = static_cast<UAnimatedImage*> (image.get ());
		ASSERT_NE (animated->getAnimation (), nullptr);
		EXPECT_EQ (animated->getAnimation ()->getRepeat (), 1); // 17: repeat, forward
		EXPECT_EQ (animated->getAnimation ()->getDirection (), UAnimation::kForward);
		image->open ();
		EXPECT_EQ (animated->getAnimation ()->isRunning (), c.startsOnOpen) << c.type;
		// Closing has to stop a running animation, which the second case (41) exercises.
		image->close ();
		EXPECT_FALSE (animated->getAnimation ()->isRunning ());
	}

	// Bound to a value of 0 it stays stopped until the value turns non-zero.
	// Steps come from the animator: the first at its first tick (10 ms),
	// then every 50 ms; each paints the current frame and moves on.
	IPtr<UIntValue> run = adoptPtr (new UIntValue (0, 1));
	// Flags 40 leave bit 0 clear and the view is never opened, so only the bound value can start
	// this animation.
	IPtr<UAnimatedImage> image = adoptPtr (new UAnimatedImage (URect (0, 0, 10, 10), strip.get (), 40, run.get (), 1));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	UFilmStripAnimation* animation = image->getAnimation ();
	EXPECT_FALSE (animation->isRunning ());
	run->setValue (1);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_TRUE (animation->isRunning ());
	headless.platform ().advance (110); // steps at 10, 60 and 110 ms
	// Three steps take the frame from 0 to 3; the next 100 ms bring the steps at 160 and 210 ms,
	// which wrap to 0 and end on 1.
	EXPECT_EQ (animation->getFrame (), 3);
	headless.platform ().advance (100);
	EXPECT_EQ (animation->getFrame (), 1) << "repeats";
	run->setValue (0);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_FALSE (animation->isRunning ());

	// Without repeat it ends after the last frame and tells the target; a
	// new start runs it again from the first frame.
	MouseTarget target;
	image->setMessageTarget (&target);
	animation->setRepeat (0);
	for (int32 run = 0; run < 2; run++)
	{
		// A direct start works although the bound value is still 0, since only a change of the
		// value stops the animation.
		image->startAnimation ();
		EXPECT_TRUE (animation->isRunning ()) << run;
		// Longer than the four frames need, so the animation has ended by itself and sent its
		// message once per run.
		headless.platform ().advance (400);
		EXPECT_FALSE (animation->isRunning ()) << run;
		ASSERT_EQ (target.seen.size (), size_t (run + 1));
		EXPECT_EQ (target.seen[run], "AnimationDone -1");
	}
	image->setValue (nullptr);
	UAnimator::terminate ();
	headless.platform ().setClock (0);
}
