#include "ui/controls/ucustompart.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucustompartviews.h"
#include "ui/graphics/ubitmap.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** Five kinds with identifiers 0..4 (their positions). */
IPtr<StringPartProvider> fiveKinds ()
{
	auto provider = adoptPtr (new StringPartProvider (0));
	for (const char16* name : {u"Name", u"Mixer Index", u"Channel Type", u"Channel Name", u"Project Name"})
		provider->addPart (name, provider->getPartCount ());
	provider->addPart (u"Again", 2); // an identifier already there is not added
	return provider;
}

IPtr<CustomPartCollection> partsOf (IPartProviderController& provider, std::vector<int32> ids)
{
	auto collection = adoptPtr (new CustomPartCollection);
	for (int32 id : ids)
		if (auto part = IPtr<CustomPart>::adopt (provider.createPartById (id)))
			collection->insertPart (part.get (), -1);
	return collection;
}

void flushChanges ()
{
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

} // namespace

TEST (CustomParts, TheProviderAndTheEditingSteps)
{
	auto provider = fiveKinds ();
	EXPECT_EQ (provider->getPartCount (), 5);
	EXPECT_EQ (provider->indexOfId (3), 3);
	EXPECT_EQ (provider->indexOfId (9), -1);
	EXPECT_EQ (provider->createPart (5), nullptr);
	EXPECT_EQ (provider->createPartById (9), nullptr);
	auto kind = IPtr<CustomPart>::adopt (provider->createPartById (2));
	EXPECT_EQ (kind->getName (), String (u"Channel Type"));

	auto collection = partsOf (*provider, {0, 3});
	auto controller = adoptPtr (new UCustomPartController (collection.get (), provider.get (), 0, 1, 5));
	UValue* add = controller->findValue ("addPart");
	ASSERT_NE (add, nullptr);

	// "addPart" appends the first kind not in use, until every kind is.
	const std::vector<std::vector<int32>> afterAdding = {{0, 3, 1}, {0, 3, 1, 2}, {0, 3, 1, 2, 4}, {0, 3, 1, 2, 4}};
	for (const std::vector<int32>& expected : afterAdding)
	{
		add->setIntValue (1, true);
		EXPECT_EQ (collection->getIdentifiers (), expected);
	}

	// A replacement keeps the position; an unknown kind changes nothing.
	controller->replacePart (collection->getPart (1), 4);
	EXPECT_EQ (collection->getIdentifiers (), (std::vector<int32> {0, 4, 1, 2, 4}));
	controller->replacePart (collection->getPart (1), 9);
	EXPECT_EQ (collection->getIdentifiers (), (std::vector<int32> {0, 4, 1, 2, 4}));
	controller->swapParts (collection->getPart (0), collection->getPart (3));
	EXPECT_EQ (collection->getIdentifiers (), (std::vector<int32> {2, 4, 1, 0, 4}));

	// At the fewest parts removing is refused and a replacement still works.
	auto single = partsOf (*provider, {0});
	auto strict = adoptPtr (new UCustomPartController (single.get (), provider.get (), 0, 1, 5));
	strict->removePartIfAllowed (single->getPart (0));
	EXPECT_EQ (single->getIdentifiers (), std::vector<int32> {0});
	strict->replacePart (single->getPart (0), 3);
	EXPECT_EQ (single->getIdentifiers (), std::vector<int32> {3});
	EXPECT_FALSE (single->movePart (collection->getPart (0), 0));
}

TEST (CustomParts, TheStoredFormComesBackAndStrangeEntriesAreSkipped)
{
	auto provider = fiveKinds ();
	auto collection = partsOf (*provider, {3, 0, 3});
	FAttributes stored;
	ASSERT_TRUE (collection->storeAttributes (stored));
	auto loaded = adoptPtr (new CustomPartCollection);
	ASSERT_TRUE (loaded->loadAttributes (stored));
	EXPECT_EQ (loaded->getIdentifiers (), (std::vector<int32> {3, 0, 3}));
	EXPECT_EQ (loaded->getPart (1)->getName (), String (u"Name"));
	// Loading its own form keeps the parts alive.
	ASSERT_TRUE (loaded->loadAttributes (stored));
	EXPECT_EQ (loaded->countParts (), 3);

	struct Case
	{
		int32 numParts;
		int32 listed;       ///< parts in the list, with a foreign object after the first
		size_t expected;
	};
	const Case cases[] = {{0, 2, 0}, {5, 2, 2}, {2, 3, 1}, {-4, 2, 0}};
	for (const Case& c : cases)
	{
		FAttributes form;
		form.setInt ("numParts", c.numParts);
		for (int32 i = 0; i < c.listed; i++)
		{
			form.appendObject ("parts", new CustomPart (i, u"x"), true);
			if (i == 0)
				form.appendObject ("parts", new CmString (String (u"stranger")), true);
		}
		auto target = partsOf (*provider, {1, 2});
		struct Listener : CmObject
		{
			int32 changes = 0;
			void updateFrom (CmObject*, int32 message) override { changes += message == 1; }
		} listener;
		target->addDependent (&listener);
		flushChanges ();
		listener.changes = 0;
		target->loadAttributes (form);
		flushChanges ();
		EXPECT_EQ (size_t (target->countParts ()), c.expected) << c.numParts << " " << c.listed;
		EXPECT_EQ (listener.changes, 1);
		target->removeDependent (&listener);
	}
}

// The row: one view per part from the part template, each menu offering its
// own kind and the unused ones, "remove" refused at the fewest and
// "addPart" enabled below the most; every change rebuilds it.
TEST (CustomParts, TheRowFollowsTheCollection)
{
	uitest::HeadlessScope headless;
	// Dependencies are kept by the update handler: it must exist before the
	// controller becomes the collection's dependent (also when this test runs
	// alone).
	UpdateHandler::instance ();
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string skin = R"(<skin><templates>
	  <template name="Part" size="0,0,60,20"><button name="list" size="0,0,40,20"/><button name="remove" title="x" size="40,0,20,20"/></template>
	  <template name="Host" size="0,0,316,20"><view name="CustomPartCollection" size="0,0,316,20"><property name="PartTemplate" value="Part"/><property name="PartMargin" value="4"/></view></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context)) << error.text8 ();
	auto provider = fiveKinds ();
	auto collection = partsOf (*provider, {0, 3});
	auto controller = adoptPtr (new UCustomPartController (collection.get (), provider.get (), 0, 1, 3));
	auto host = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Host", static_cast<IController*> (controller.get ())));
	ASSERT_TRUE (host);
	UView* row = controller->getHostView ();
	ASSERT_NE (row, nullptr);

	auto visibleTags = [&] (int32 index) {
		std::vector<int32> tags;
		UMenu* menu = controller->getPopupController (index)->getList ()->getMenu ();
		for (int32 k = 0; k < menu->countItems (); k++)
			if (!menu->getItem (k)->isHidden ())
				tags.push_back (menu->getItem (k)->getTag ());
		return tags;
	};
	ASSERT_EQ (row->countChildren (), 2);
	// (316 - 2 * 4) / 2 = 154 pixels each, 4 apart.
	EXPECT_EQ (row->getChildAt (1)->getFrame ().left, 4 + 154 + 4);
	EXPECT_EQ (row->getChildAt (0)->getFrame ().getWidth (), 154);
	EXPECT_EQ (visibleTags (0), (std::vector<int32> {0, 1, 2, 4}));
	EXPECT_EQ (visibleTags (1), (std::vector<int32> {1, 2, 3, 4}));
	EXPECT_EQ (controller->getPopupController (1)->getList ()->getIntValue (), 3);
	EXPECT_TRUE (controller->isEnabledByName ("addPart"));

	// Choosing a kind in a part's menu replaces that part.
	controller->getPopupController (1)->getList ()->setIntValue (2, true);
	flushChanges ();
	EXPECT_EQ (collection->getIdentifiers (), (std::vector<int32> {0, 2}));
	EXPECT_EQ (visibleTags (0), (std::vector<int32> {0, 1, 3, 4}));

	// At the most parts "addPart" is off; removing enables it again.
	controller->findValue ("addPart")->setIntValue (1, true);
	flushChanges ();
	EXPECT_EQ (collection->getIdentifiers (), (std::vector<int32> {0, 2, 1}));
	ASSERT_EQ (row->countChildren (), 3);
	EXPECT_FALSE (controller->isEnabledByName ("addPart"));
	controller->getPopupController (0)->findValue ("remove")->setIntValue (1, true);
	flushChanges ();
	EXPECT_EQ (collection->getIdentifiers (), (std::vector<int32> {2, 1}));
	EXPECT_TRUE (controller->isEnabledByName ("addPart"));

	// At the fewest the remove button is disabled and hidden.
	controller->getPopupController (0)->findValue ("remove")->setIntValue (1, true);
	flushChanges ();
	ASSERT_EQ (collection->countParts (), 1);
	UPartPopupController* last = controller->getPopupController (0);
	EXPECT_FALSE (last->isEnabledByName ("remove"));
	ASSERT_NE (last->getRemoveView (), nullptr);
	EXPECT_FALSE (last->getRemoveView ()->isShown ());

	// A view of any other name is not the controller's.
	auto other = IPtr<CmString>::adopt (new CmString (String (u"Something")));
	EXPECT_EQ (controller->createView (other.get (), nullptr), nullptr);

	// The controller outlives its row: a change of the collection after the
	// row went touches no freed view.
	host = nullptr;
	EXPECT_EQ (controller->getHostView (), nullptr);
	controller->findValue ("addPart")->setIntValue (1, true);
	flushChanges ();
	EXPECT_EQ (collection->countParts (), 2);
	UIWizard::setCurrent (previous);
}

// Part images are the name 4 pixels in from the edges at size 12; the
// palette lays them out in centred rows, one per row when it is narrower
// than an image, and takes the rows' height.
TEST (CustomParts, PaletteRowsOfPartImages)
{
	uitest::HeadlessScope headless;
	auto provider = fiveKinds ();
	auto name = IPtr<CustomPart>::adopt (provider->createPart (0));
	auto image = IPtr<UBitmap>::adopt (provider->createPartImage (name.get ()));
	ASSERT_TRUE (image && image->isValid ());
	EXPECT_EQ (image->getHeight (), 20);
	EXPECT_GT (image->getWidth (), 8);
	auto collection = partsOf (*provider, {0});
	auto controller = adoptPtr (new UCustomPartController (collection.get (), provider.get (), 1, 1, 5));

	UCustomPartPalette wide (URect (0, 0, 2000, 10), controller.get (), 4);
	ASSERT_EQ (wide.countChildren (), 5);
	EXPECT_EQ (wide.getFrame ().getHeight (), 20 + 4) << "one row";
	int32 used = 0;
	for (UView* view : wide.getChildren ())
	{
		EXPECT_EQ (view->getFrame ().top, 0);
		EXPECT_NE (customPartOf (view), nullptr);
		used += view->getWidth () + 4;
	}
	EXPECT_EQ (wide.getFirstChild ()->getFrame ().left, (4 + 2000 - used) / 2) << "centred";
	EXPECT_EQ (customPartOf (wide.getChildAt (3))->getIdentifier (), 3);

	UCustomPartPalette narrow (URect (0, 0, 5, 10), controller.get (), 4);
	ASSERT_EQ (narrow.countChildren (), 5) << "every image shows";
	EXPECT_EQ (narrow.getFrame ().getHeight (), 5 * (20 + 4));
	EXPECT_EQ (narrow.getChildAt (4)->getFrame ().top, 4 * 24) << "one per row";
}

// Dragging a part over another moves it there step by step, out of the row
// removes it and back in puts it where it enters; a drop keeps it.
TEST (CustomParts, DraggingPartsReordersRemovesAndPutsBack)
{
	uitest::HeadlessScope headless;
	UController ui {1};
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string skin = R"(<skin><templates>
	  <template name="Part" size="0,0,60,20"><button name="list" size="0,0,40,20"/><button name="remove" title="x" size="40,0,20,20"/></template>
	  <template name="Host" size="0,0,316,20"><view name="CustomPartCollection" size="0,0,316,20"><property name="PartTemplate" value="Part"/><property name="PartMargin" value="4"/></view></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context)) << error.text8 ();
	auto provider = fiveKinds ();
	auto collection = partsOf (*provider, {0, 1, 2});
	auto controller = adoptPtr (new UCustomPartController (collection.get (), provider.get (), 0, 1, 5));
	auto window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 500, 200), 0, u"Row"));
	window->addView (wizard.createTemplateView ("Host", static_cast<IController*> (controller.get ())));
	window->open ();
	auto* row = FCast<UPartCollectionPopupTypeView> (controller->getHostView ());
	ASSERT_NE (row, nullptr);
	ASSERT_EQ (row->countChildren (), 3);

	HeadlessServices::setDragsRunInProcess (true);
	std::vector<std::vector<int32>> seen;
	auto move = [&] (int32 x, int32 y, int32 at, HeadlessEvent::Kind kind = HeadlessEvent::kMouseMove) {
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (100 + x, 100 + y);
		headless.platform ().postEvent (e, at);
	};
	move (20, 10, 10);                             // over itself
	move (260, 10, 20);                            // over the third part
	move (150, 10, 30);                            // over the second place
	move (150, 70, 40);                            // out of the row
	move (20, 10, 50);                             // back in over the first part
	move (22, 12, 60, HeadlessEvent::kMouseUp);    // dropped in the row
	CustomPart* dragged = collection->getPart (0);
	auto keep = IPtr<CustomPart>::share (dragged);
	const int32 grab[2] = {20, 10};
	window->handleMouseEvent (UWindow::kMouseMoved, grab, 0, 0); // the pointer on the part
	row->dragPart (dragged, UPoint (20, 10));
	EXPECT_EQ (collection->getIdentifiers (), (std::vector<int32> {0, 1, 2}));
	EXPECT_EQ (collection->getPart (0), dragged) << "the same part came back";
	EXPECT_EQ (row->getDraggedPart (), nullptr);
	ASSERT_EQ (row->countChildren (), 3);

	// Step by step: watch the order while the drag runs.
	auto watcher = headless.platform ().addTimer (10, [&] {
		if (row->getDraggedPart () && (seen.empty () || seen.back () != collection->getIdentifiers ()))
			seen.push_back (collection->getIdentifiers ());
	});
	move (20, 10, 5);
	move (260, 10, 15);
	move (150, 70, 35);                            // out of the row
	move (150, 72, 45, HeadlessEvent::kMouseUp);   // released there
	window->handleMouseEvent (UWindow::kMouseMoved, grab, 0, 0);
	row->dragPart (dragged, UPoint (20, 10));
	headless.platform ().removeTimer (watcher);
	EXPECT_EQ (seen.front (), (std::vector<int32> {0, 1, 2}));
	EXPECT_EQ (seen.at (1), (std::vector<int32> {1, 2, 0})) << "moved over the third part";
	EXPECT_EQ (collection->getIdentifiers (), (std::vector<int32> {1, 2})) << "dragged out: removed";
	window->doClose ();
	UIWizard::setCurrent (previous);
}
