// What the graphics modules register before the user interface starts: the
// class records (each exactly once), the factory under its interface ID, the
// start-up and shut-down hooks and the scheme's tables of names.
#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "platform/graphics/igraphics.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/uscheme.h"

#include <gtest/gtest.h>

#include <string>

TEST (GraphicsRegistration, ClassRecordsExistOnceWithTheirParents)
{
	ClassFactory* registry = ClassFactory::instance ();
	ASSERT_NE (registry, nullptr);
	struct Case
	{
		const char* name;
		const char* parent;
		// A row that leaves this out expects its record to make an object; UBitmapSection is the
		// one listed class whose record must answer null.
		bool creatable = true;
	};
	const Case cases[] = {
	    {"UFont", "CmObject"},
	    {"UPen", "CmObject"},
	    {"UPoint", "CmObject"},
	    {"URect", "CmObject"},
	    {"UBitmapSection", "UDelegatedBitmap", false},
	    {"UBitmapDisplay", "UControl"},
	    {"UDrawnScale", "UControl"},
	    {"UBitmapScale", "UDrawnScale"},
	    {"UBitmapScrollBar", "UControl"},
	    {"UBitmapTextDisplay", "UTextDisplay"},
	    {"UBitmapRotateTextDisplay", "UBitmapTextDisplay"},
	};
	for (const Case& c : cases)
	{
		// The lookup gives a const record, but the same record is taken out of the registry and
		// put back below, which needs it writable.
		auto* record = const_cast<MetaClass*> (registry->findByName (c.name));
		ASSERT_NE (record, nullptr) << c.name;
		ASSERT_NE (record->getParent (), nullptr) << c.name;
		EXPECT_STREQ (record->getParent ()->getClassName (), c.parent) << c.name;
		// adopt takes over the reference that createInstance hands out, so the object is released
		// at the end of each round, before the next class is tried.
		auto made = IPtr<FUnknown>::adopt (record->createInstance ());
		EXPECT_EQ (made != nullptr, c.creatable) << c.name << " is made by its record";
		// Without its record the name must be unknown: a second record of
		// the same name would answer instead.
		registry->unregisterClass (record);
		// This must stay an EXPECT: an ASSERT would leave the test here with the record still
		// unregistered, and later tests in the process would miss the class.
		EXPECT_EQ (registry->findByName (c.name), nullptr) << c.name << " is registered twice";
		registry->registerClass (record);
		EXPECT_EQ (registry->findByName (c.name), record);
	}
}

TEST (GraphicsRegistration, TheFactoryIsMadeByItsInterfaceId)
{
	ClassFactory* registry = ClassFactory::instance ();
	const MetaClass* record = registry->findByClassId (Graphics::IFactory::iid);
	ASSERT_NE (record, nullptr);
	EXPECT_EQ (record->getClassName (), nullptr) << "a nameless record";
	auto made = IPtr<FUnknown>::adopt (registry->createInstance (Graphics::IFactory::iid));
	ASSERT_NE (made, nullptr);
	// Asking with false creates nothing, so a match proves that the record's create function
	// stored its factory as the process-wide one. Raw addresses are compared because the two
	// pointers differ in type.
	EXPECT_EQ (static_cast<void*> (made.get ()), static_cast<void*> (getGraphicsFactory (false)))
	    << "the process-wide factory, with a reference for the caller";
	// This call goes straight to the platform and bypasses setGraphicsFactory, so the process-wide
	// factory stays as it was and the result is released by its own pointer.
	auto platform = IPtr<Graphics::IFactory>::adopt (Graphics::createPlatformGraphicsFactory ("default"));
	EXPECT_NE (platform, nullptr);
	EXPECT_EQ (Graphics::createPlatformGraphicsFactory ("Default"), nullptr) << "only exactly \"default\"";
	EXPECT_EQ (Graphics::createPlatformGraphicsFactory (""), nullptr);
}

TEST (GraphicsRegistration, HooksAndSchemeNames)
{
	// A hook is looked up by all three arguments together, which is why ColorGroupHandler is asked
	// for twice, once with each value of the flag.
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "UFontFaceCache", 50));
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "ColorGroupHandler", 50));
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "ColorGroupHandler", 50));

	// The position in this list is the colour's index, for example 6 for "frame". A name inserted
	// in the middle of the scheme's table shifts all later ones and fails from there on.
	const char* colors[] = {"buttonface", "buttonhilight", "buttontop", "buttonbottom", "buttontop2", "buttonbottom2",
	                        "frame", "frametop", "framebottom", "frame2", "frametop2", "framebottom2", "datafieldback",
	                        "datafieldfore", "datafieldforeinactive", "datafieldtop", "datafieldbottom", "windowback",
	                        "dialogback", "panelback", "labelcolor", "labelcolorinactive", "workarea", "multipane",
	                        "focus", "select", "text", "textselect", "listback", "listfore", "listselect",
	                        "listselecttext", "tooltipback", "tooltipfore", "menuback", "hyperlink", "preferenceheader",
	                        "sortmarker", "datafieldledback", "progressbar"};
	for (int32 i = 0; i < 40; ++i)
	{
		ASSERT_NE (UScheme::getColorName (i), nullptr) << i;
		EXPECT_STREQ (UScheme::getColorName (i), colors[i]);
		// The way back from name to index also proves that no earlier entry carries the same name,
		// if the search runs from the front.
		EXPECT_EQ (UScheme::findColorIndex (colors[i]), i);
	}
	EXPECT_EQ (UScheme::findColorIndex ("ButtonFace"), -1) << "names compare with case";
	EXPECT_EQ (UScheme::findColorIndex ("nocolour"), -1);
	const char* metrics[] = {"margin", "buttonheight", "buttonwidth", "datafieldheight", "datafieldwidth",
	                         "datafieldborder", "scrollbarwidth", "listrowheight", "radiobuttonheight",
	                         "checkboxheight", "texteditframe", "listboxframe", "tabheight", "tabwidth", "taboverlap",
	                         "columnheaderheight", "columnheaderspacing", "expansionboxwidth", "expansionboxheight",
	                         "dlg.inset", "dlg.btn.inset.h", "dlg.btn.inset.v", "dlg.btn.spacing",
	                         "dlg.btn.sizer.inset"};
	// Metric names are checked from index to name only, again with the position as the index:
	// "dlg.inset" is 19. The bound must match the length of the list above.
	for (int32 i = 0; i < 24; ++i)
	{
		ASSERT_NE (UScheme::getSizeName (i), nullptr) << i;
		EXPECT_STREQ (UScheme::getSizeName (i), metrics[i]);
	}
}
