#include "ui/graphics/usprite.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/platform/cocoawindow.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr uint32 kSpriteRed = 0xFFFF0000u;

void spriteFillRed (UDrawPort& port, USprite& sprite)
{
	port.setBrush (UBrush (UColor (kSpriteRed)));
	port.drawRect (URect (0, 0, sprite.getSize ().getWidth (), sprite.getSize ().getHeight ()));
}

/** A host that drags a 20 x 10 sprite with the mouse, recording its
 * positions (host coordinates) while the press lasts. */
class SpriteDragHost : public UView
{
public:
	explicit SpriteDragHost (const URect& frame) : UView (frame) {}
	std::vector<UPoint> positions;
	bool onMouseDown (const UPoint& where) override
	{
		USprite sprite (this, URect (where.x - 5, where.y - 5, where.x + 15, where.y + 5), spriteFillRed, where);
		sprite.show ();
		UController* controller = UController::instance ();
		while (getMouseButtons () != 0)
		{
			UPoint mouse;
			if (getMousePosition (mouse))
			{
				sprite.moveTo (mouse);
				if (positions.empty () || !(positions.back () == sprite.getPosition ()))
					positions.push_back (sprite.getPosition ());
			}
			if (!controller || !controller->trackStep ())
				break;
		}
		sprite.hide ();
		return true;
	}
};

struct SpriteTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;

	void SetUp () override
	{
		UpdateHandler::instance ();
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Sprites"));
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	uint32 pixel (int32 x, int32 y) { return uitest::headlessWindowOf (window.get ())->getPixel (x, y); }
	void mouse (HeadlessEvent::Kind kind, int32 x, int32 y, int32 delay)
	{
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (x + 100, y + 100);
		scope.platform ().postEvent (e, delay);
	}
};

} // namespace

TEST_F (SpriteTest, ShowsOnceMovesOnChangeAndHidesCleanly)
{
	auto* host = new UView (URect (20, 30, 220, 130));
	window->addView (host);
	window->open ();
	USprite sprite (host, URect (10, 10, 40, 20), spriteFillRed, UPoint (15, 12));
	EXPECT_EQ (sprite.getGrabOffset (), UPoint (5, 2));
	sprite.show ();
	sprite.show ();
	ASSERT_TRUE (sprite.isShown ());
	EXPECT_EQ (window->countChildren (), 2);
	EXPECT_EQ (sprite.getView ()->getFrame (), URect (30, 40, 60, 50));
	sprite.moveTo (UPoint (55, 62));
	EXPECT_EQ (sprite.getPosition (), UPoint (50, 60));
	EXPECT_EQ (sprite.getView ()->getFrame (), URect (70, 90, 100, 100));
	// The host moves in the window: the sprite keeps its place on the host.
	host->setFrame (URect (40, 30, 240, 130), true);
	EXPECT_EQ (sprite.getView ()->getFrame (), URect (90, 90, 120, 100));
	sprite.hide ();
	sprite.hide ();
	EXPECT_EQ (window->countChildren (), 1);

	// Without a window nothing shows.
	auto loose = IPtr<UView>::adopt (new UView (URect (0, 0, 50, 50)));
	USprite nowhere (loose.get (), URect (0, 0, 10, 10), spriteFillRed, UPoint ());
	nowhere.show ();
	EXPECT_FALSE (nowhere.isShown ());
}

TEST_F (SpriteTest, DrawsOnlyInsideTheHostsVisiblePart)
{
	// The host sticks out of its parent on the right: only the part inside
	// the parent is visible.
	auto* parent = new UView (URect (0, 0, 100, 100));
	auto* host = new UView (URect (50, 20, 250, 80));
	parent->addView (host);
	window->addView (parent);
	window->open ();
	window->redraw ();
	USprite sprite (host, URect (30, 10, 90, 30), spriteFillRed, UPoint (30, 10));
	sprite.show ();
	window->redraw ();
	// Host x 30..50 lies inside the parent (window x 80..100), beyond it not.
	EXPECT_EQ (pixel (85, 35), kSpriteRed);
	EXPECT_EQ (pixel (99, 45), kSpriteRed);
	EXPECT_NE (pixel (101, 35), kSpriteRed);
	EXPECT_NE (pixel (130, 45), kSpriteRed);
	// Moved up beyond the host's top: clipped there too.
	sprite.moveTo (UPoint (30, -5));
	window->redraw ();
	EXPECT_NE (pixel (85, 66), kSpriteRed); // the old place is repainted
	EXPECT_EQ (pixel (85, 22), kSpriteRed);
	EXPECT_NE (pixel (85, 18), kSpriteRed);
	sprite.hide ();
	window->redraw ();
	EXPECT_NE (pixel (85, 22), kSpriteRed);
}

TEST_F (SpriteTest, FollowsAScriptedDragOnTheVirtualClock)
{
	auto* host = new SpriteDragHost (URect (10, 10, 290, 190));
	window->addView (host);
	window->open ();
	mouse (HeadlessEvent::kMouseDown, 50, 50, 0);
	mouse (HeadlessEvent::kMouseMove, 60, 55, 20);
	mouse (HeadlessEvent::kMouseMove, 60, 55, 40);
	mouse (HeadlessEvent::kMouseMove, 100, 80, 60);
	mouse (HeadlessEvent::kMouseUp, 100, 80, 80);
	scope.platform ().advance (200);
	// Host coordinates: the press at (40, 40) grabbed the sprite 5, 5 in.
	std::vector<UPoint> expected{UPoint (35, 35), UPoint (45, 40), UPoint (85, 65)};
	EXPECT_EQ (host->positions, expected);
	EXPECT_EQ (window->countChildren (), 1);
}
