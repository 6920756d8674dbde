#include "ui/app/uaboutdialog.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/uimageview.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ufont.h"
#include "core/fstring.h"

#include <gtest/gtest.h>

#include <string>

TEST (AboutDialog, TitleAndStatusWithoutPicture)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	// Closing gives up the creation reference; the test keeps one of its own.
	auto dialog = IPtr<UAboutDialog>::share (new UAboutDialog (true, nullptr, nullptr, true));
	UPoint size;
	dialog->getSize (size);
	EXPECT_EQ (size, UPoint (400, 200));
	ASSERT_TRUE (dialog->getStatusLabel ());
	EXPECT_TRUE (dialog->getStatusLabel ()->getName ().isEmpty ());
	EXPECT_EQ (dialog->getStatusLabel ()->getFrame (), URect (10, 150, 400, 190));
	EXPECT_FALSE (dialog->hasStyle (0x200 | 0x80)) << "no frame without a picture";
	dialog->setStatusText (u"Loading plug-ins");
	EXPECT_EQ (std::u16string (dialog->getStatusLabel ()->getName ().text16 ()), u"Loading plug-ins");

	// Without a status line a status text changes nothing.
	dialog->setStatusLabel (nullptr);
	dialog->setStatusText (u"ignored");

	// A splash screen ignores clicks; an about box closes on one.
	dialog->show ();
	EXPECT_TRUE (dialog->isOpen ());
	EXPECT_FALSE (dialog->onMouseDown (UPoint (5, 5)));
	scope.platform ().runTicks (2);
	EXPECT_TRUE (dialog->isOpen ());
	dialog->doClose ();

	auto about = IPtr<UAboutDialog>::share (new UAboutDialog (false, nullptr, nullptr, true));
	about->open ();
	EXPECT_TRUE (about->onMouseDown (UPoint (5, 5)));
	scope.platform ().runTicks (2);
	EXPECT_FALSE (about->isOpen ());
}

TEST (AboutDialog, PictureSizesTheDialog)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	auto picture = IPtr<UBitmap>::adopt (new UBitmap (UPoint (320, 240), 0));
	auto dialog = IPtr<UAboutDialog>::adopt (new UAboutDialog (false, nullptr, picture.get (), false));
	UPoint size;
	dialog->getSize (size);
	EXPECT_EQ (size, UPoint (320, 240));
	EXPECT_TRUE (dialog->hasStyle (UAboutDialog::kFramelessStyle));
	auto larger = IPtr<UBitmap>::adopt (new UBitmap (UPoint (500, 300), 0));
	EXPECT_TRUE (dialog->setImage (larger.get ()));
	dialog->getSize (size);
	EXPECT_EQ (size, UPoint (500, 300));

	// The image view takes the bitmap's size for an empty rectangle.
	UImageView view (URect (5, 6, 5, 6), larger.get ());
	EXPECT_EQ (view.getFrame (), URect (5, 6, 505, 306));
}

// A status line fitted to its first text is fitted again to each later one,
// from the same left edge: a longer status is never cut at the first
// text's width.
TEST (AboutDialog, AFittedStatusLineFitsEachNewText)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	auto picture = IPtr<UBitmap>::adopt (new UBitmap (UPoint (500, 300), 0));
	auto dialog = IPtr<UAboutDialog>::adopt (new UAboutDialog (true, nullptr, picture.get (), false));
	const UFont font (2, 12);
	UView* line = dialog->addLabel (URect (8, 270, 500, 287), u"Starting", font, 0);
	dialog->setStatusLabel (line);
	const URect first = line->getFrame ();
	for (const char16* text : {u"Initializing: Getting settings from previous program version", u"Initializing: MIDI"})
	{
		dialog->setStatusText (text);
		URect bounds;
		font.getStringBounds (text, bounds);
		EXPECT_EQ (line->getFrame (), URect (first.left, first.top, first.left + bounds.getWidth (),
		                                     first.top + bounds.getHeight ()))
		    << std::string (String (text).text8 ());
	}
}
