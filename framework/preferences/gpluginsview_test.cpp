/*
 * Drives the plug-in table, the list view, the dialog and the preferences page against the real
 * component registry. The tests register descriptions under categories of their own, build a view
 * over them and read back rows, cell texts, clicks, drawn strings, tips and the exported XML. The
 * table builds its rows on construction, so components have to be registered before the view, or a
 * refresh has to follow. One fixture both registers components and answers as the informer, so a
 * test can change a count there and watch the table respond. The registry, the browser, the tip
 * handler and the link address outlive a test, which is why they are put back at its end.
 */
#include "framework/preferences/gpluginsview.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uhtmlbrowser.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"
#include "platform/headless/headlessservices.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/menus/umenu.h"
#include "ui/views/ulinkview.h"
#include "ui/views/utooltiphandler.h"
#include "values/uvalue.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/controls/umatrixclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

// Rows are chosen by category, so a name used nowhere else keeps other registered components out
// and lets the tests expect exact row counts.
constexpr const char8* kPluginsTestCategory = "Plugins View Test";

/** Three components of a category of their own (taken out again), and an
 * informer counting instances by name with one column of its own. */
struct PluginsViewScope : uitest::HeadlessScope, IPlugInfoInformer
{
	std::vector<FUID> ids;
	// The informer's live counts, keyed by component name. Tests change them after a table is
	// built to tell the count stored in a row from the one asked for anew.
	std::map<std::u16string, int32> instances;
	int32 refreshes = 0;
	int32 clicks = 0;

	// Added out of name order and in mixed case: a plain character sort would give Alpha, Gamma,
	// beta, while ignoring case gives Alpha, beta, Gamma. The counts 2, 1, 1 leave Alpha and Gamma
	// tied, and the locations cover a trailing slash, an empty path and a path without the slash.
	PluginsViewScope ()
	{
		add ("beta", "Vendor B", "/plugins/beta/", 2);
		add ("Alpha", "Vendor C", "", 1);
		add ("Gamma", "vendor a", "/plugins/gamma", 1);
	}
	// The tests declare the scope before their views and windows, so those are destroyed first and
	// their rows have let go of the descriptions by the time these are removed.
	~PluginsViewScope () override
	{
		for (const FUID& id : ids)
			FComponentRegistry::instance ()->removeById (id.toTUID ());
	}
	void add (const char8* name, const char8* vendor, const char8* location, int32 count)
	{
		// The number of ids so far is the second word, which makes each id unique within the
		// scope: 0, 1 and 2 for the first three, 3 for one added later by a test.
		const FUID id (0x50565400, uint32 (ids.size ()), 0x11, 0x22);
		auto* description = new FComponentDescription (kPluginsTestCategory, name, nullptr,
		                                               FComponentDescription::kManyInstances, id.toTUID ());
		description->location.assign (location);
		description->version.assign (vendor); // a text column to sort by
		FComponentRegistry::instance ()->addDescription (description);
		ids.push_back (id);
		instances[std::u16string (String (name).text16 ())] = count;
	}
	// Names in the current row order, so one comparison checks both which rows exist and how they
	// are sorted.
	static std::vector<std::u16string> names (UPluginsMatrixDef& table)
	{
		std::vector<std::u16string> out;
		for (int32 row = 0; row < table.countRows (); row++)
			out.emplace_back (table.getDescription (row)->getName ());
		return out;
	}

	// A name without an entry counts as 0, which leaves its component free to be switched off.
	int32 countInstances (const FComponentDescription* d) override
	{
		auto found = instances.find (std::u16string (d->getName ()));
		return found == instances.end () ? 0 : found->second;
	}
	// Only beta has names. Alpha counts one instance but leaves the list empty, so the pop-up can
	// be tested apart from the count.
	void collectInstances (const FComponentDescription* d, std::vector<String>& names) override
	{
		if (std::u16string (d->getName ()) == u"beta")
			names = {String (u"Audio 1"), String (u"Audio 2")};
	}
	void refresh () override { refreshes++; }
	// At 30 pixels the column cuts "Stereo / Stereo" but holds "-", which the tip test relies on.
	void addColumns (UColumnList& columns) override { columns.addColumn (30, u"Own", -1, UColumnList::kOptionUntranslated); }
	int32 compare (const FComponentDescription* a, const FComponentDescription* b, int32 column, bool descending) override
	{
		return 0; // ties: the view's names
	}
	// True for column 0 alone, so a test sees whether the table renumbered the column: its 11 has
	// to arrive here as 11 - 11 = 0.
	bool cellClicked (UView* view, const FComponentDescription* d, int32 column, bool flag) override
	{
		clicks++;
		return column == 0;
	}
	bool getCellText (const FComponentDescription* d, int32 column, String& text) override
	{
		text.assign (std::u16string (d->getName ()) == u"beta" ? u"Stereo / Stereo" : u"-");
		return column == 0;
	}
};

} // namespace

TEST (GPluginsView, ColumnsRowsAndTheUpdateButton)
{
	PluginsViewScope scope;
	// The 11 columns of the detailed view are the table's own, 0 to 10, and the informer's one
	// makes 12. A plain view stays at 5 even with an informer, whose columns appear only in the
	// detailed form; the button depends on the informer alone.
	struct Case
	{
		bool detailed;
		bool informer;
		int32 columns;
	};
	for (const Case& c : {Case {false, false, 5}, Case {true, false, 11}, Case {true, true, 12}, Case {false, true, 5}})
	{
		SCOPED_TRACE (testing::Message () << "detailed " << c.detailed << " informer " << c.informer);
		auto view = adoptPtr (new GPluginsView (URect (0, 0, 500, 300), kPluginsTestCategory, c.detailed,
		                                        c.informer ? &scope : nullptr));
		EXPECT_EQ (view->getColumns ()->count (), c.columns);
		EXPECT_EQ (view->getUpdateButton () != nullptr, c.informer);
		EXPECT_EQ (view->getMatrix ()->getRowCount (), 3);
		// Sorted by name at first, ignoring case.
		EXPECT_EQ (PluginsViewScope::names (*view->getDefinition ()),
		           (std::vector<std::u16string> {u"Alpha", u"beta", u"Gamma"}));
		EXPECT_FALSE (view->getColumns ()->findColumn (UPluginsMatrixDef::kActive)->isSortable ());
		EXPECT_TRUE (view->getColumns ()->findColumn (UPluginsMatrixDef::kName)->isSortable ());
		if (c.informer)
		{
			EXPECT_GT (view->getMatrix ()->getFrame ().top, 0); // below the button
		}
	}

	// An empty category: an empty table.
	GPluginsView empty (URect (0, 0, 300, 200), "No Such Category", true);
	EXPECT_EQ (empty.getDefinition ()->countRows (), 0);

	// The context menu's "Export" can be chosen (unanswered, it showed dead).
	{
		// The view without rows is used here, so the export is on offer even for an empty
		// category.
		auto menu = IPtr<UMenu>::adopt (new UMenu);
		auto open = adoptPtr (new FMessage ("ContextMenu"));
		open->setObject ("Menu", menu.get (), false);
		empty.handleMessage (open.get ());
		ASSERT_EQ (menu->countItems (), 1);
		EXPECT_TRUE (menu->getItem (0)->updateEnabled ());
	}

	// The button rescans, refreshes the informer and rebuilds the rows.
	GPluginsView view (URect (0, 0, 500, 300), kPluginsTestCategory, true, &scope);
	// Registering a component does not touch a table already built: it keeps its 3 rows until the
	// update below brings the fourth.
	scope.add ("Delta", "Vendor D", "", 0);
	EXPECT_EQ (view.getDefinition ()->countRows (), 3);
	// Setting the button's value and notifying takes the path of a click, through the view's
	// updateFrom, without any mouse event.
	view.getUpdateValue ()->setValueAndNotify (1);
	EXPECT_EQ (scope.refreshes, 1);
	EXPECT_EQ (view.getDefinition ()->countRows (), 4);
	EXPECT_EQ (view.getMatrix ()->getRowCount (), 4);
}

TEST (GPluginsView, SortingTextsAndClicks)
{
	PluginsViewScope scope;
	GPluginsView view (URect (0, 0, 500, 300), kPluginsTestCategory, true, &scope);
	UPluginsMatrixDef& table = *view.getDefinition ();
	// For the version cases, the fixture's texts are "Vendor B" for beta, "Vendor C" for Alpha and
	// "vendor a" for Gamma. Ignoring case, ascending order is a, B, C, hence Gamma, beta, Alpha; a
	// comparison that minds case would put the lower-case "vendor a" last.
	struct Case
	{
		int32 column;
		bool descending;
		std::vector<std::u16string> order;
	};
	// Equal counts stay by name ascending in either direction.
	const Case cases[] = {
	    {UPluginsMatrixDef::kName, true, {u"Gamma", u"beta", u"Alpha"}},
	    {UPluginsMatrixDef::kInstances, false, {u"Alpha", u"Gamma", u"beta"}},
	    {UPluginsMatrixDef::kInstances, true, {u"beta", u"Alpha", u"Gamma"}},
	    {UPluginsMatrixDef::kVersion, false, {u"Gamma", u"beta", u"Alpha"}},
	    {UPluginsMatrixDef::kVersion, true, {u"Alpha", u"beta", u"Gamma"}},
	    {UPluginsMatrixDef::kInformerColumns, false, {u"Alpha", u"beta", u"Gamma"}},
	};
	// All cases sort the same table, each starting from the order the last one left. The expected
	// order holds only if ties are settled by name and not by the earlier position.
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "column " << c.column << " descending " << c.descending);
		table.sortBy (c.column, c.descending);
		EXPECT_EQ (PluginsViewScope::names (table), c.order);
	}
	// A header click sorts through the column list.
	view.getColumns ()->clickSortColumn (UPluginsMatrixDef::kInstances);
	// The sortBy calls above went past the column list. The first click on this header sorts
	// ascending, with counts 1, 1, 2.
	EXPECT_EQ (PluginsViewScope::names (table), (std::vector<std::u16string> {u"Alpha", u"Gamma", u"beta"}));

	// A path loses one trailing slash.
	table.sortBy (UPluginsMatrixDef::kName, false);
	// The sort by name just before fixes the row numbers used from here on: 0 is Alpha, 1 is beta,
	// 2 is Gamma.
	EXPECT_EQ (std::u16string (UPluginsMatrixDef::getColumnText (table.getDescription (1), UPluginsMatrixDef::kPath).text16 ()),
	           u"/plugins/beta");
	EXPECT_EQ (std::u16string (UPluginsMatrixDef::getColumnText (table.getDescription (2), UPluginsMatrixDef::kPath).text16 ()),
	           u"/plugins/gamma");
	EXPECT_EQ (table.getInstanceCount (1), 2);

	// A component with instances is not switched off; one without is.
	scope.instances[u"Alpha"] = 0;
	// Alpha's row was built with a count of 1, and the informer now says 0. That the toggle below
	// succeeds shows the click asks the informer again and does not go by the count stored in the
	// row.
	ASSERT_TRUE (table.getDescription (0)->isActive ());
	EXPECT_FALSE (table.onCellClick (1, UPluginsMatrixDef::kActive));
	EXPECT_TRUE (table.getDescription (1)->isActive ());
	EXPECT_TRUE (table.onCellClick (0, UPluginsMatrixDef::kActive));
	EXPECT_FALSE (table.getDescription (0)->isActive ());
	// The informer's own column hears its clicks, numbered from 0.
	EXPECT_TRUE (table.onCellClick (0, UPluginsMatrixDef::kInformerColumns));
	// Still one: the clicks on the "Active" cells were settled by the table and never reached the
	// informer's cell click.
	EXPECT_EQ (scope.clicks, 1);
	EXPECT_FALSE (table.onCellClick (7, UPluginsMatrixDef::kActive)); // no such row
}

namespace {

/** A component with a vendor, a web site and a contact of its own. */
struct SiteDescription : FComponentDescription
{
	// The texts are copied into the members, so the pointers the getters return stay valid as long
	// as the description lives.
	SiteDescription (const char8* name, const FUID& id, const char16* vendor, const char16* url, const char16* email)
	: FComponentDescription ("Plugins Site Test", name, nullptr, FComponentDescription::kManyInstances, id.toTUID ()),
	  vendor (vendor), url (url), email (email)
	{
	}
	const char16* getVendor () const override { return vendor.c_str (); }
	const char16* getUrl () const override { return url.c_str (); }
	const char16* getEmail () const override { return email.c_str (); }
	std::u16string vendor, url, email;
};

} // namespace

// The export escapes every text for XML; the web site opens only as a web
// or mail link (a scheme-less address as a web address), the contact as a
// mail with the component's name as subject.
TEST (GPluginsView, ExportEscapesTextsAndSitesOpenOnlyAsWebOrMailLinks)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	GHTMLBrowser browser;
	// The browser is a local object, so the process-wide pointer to it is cleared again before the
	// test returns.
	GHTMLBrowser::setInstance (&browser);
	// Has to equal the category written into SiteDescription, or the view finds no rows.
	const char8* category = "Plugins Site Test";
	// The first name carries the characters XML has to escape, the second address has no scheme,
	// and the last two are neither web nor mail links. Of the four web site clicks, two are
	// expected to open something.
	struct Site
	{
		const char8* name;
		const char16* url;
	} sites[] = {
	    {"A<b>&\"c'", u"https://example.org/x?a=1&b=2"},
	    {"Plain", u"www.example.org/manual"},
	    {"Script", u"javascript:alert(1)"},
	    {"Local", u"file:///etc/passwd"},
	};
	std::vector<FUID> ids;
	for (const Site& site : sites)
	{
		ids.emplace_back (0x50565401, uint32 (ids.size ()), 0x33, 0x44);
		auto* d = new SiteDescription (site.name, ids.back (), u"Ven\u0001dor \"Q\"", site.url, u"help@example.org");
		FComponentRegistry::instance ()->addDescription (d);
	}
	{
		// The view lives in a block of its own, so its rows release the descriptions before these
		// are removed from the registry.
		GPluginsView view (URect (0, 0, 500, 300), category, true);
		// XML allows no "--" inside a comment, and the view's name goes into one. The export has
		// to part the hyphens, giving "Ins- -trument", besides escaping the angle brackets.
		view.setName (u"Ins--trument <s>");
		const std::string text = view.exportText (u"1 Jan 2027");
		EXPECT_NE (text.find ("<!-- Plugins Information : Ins- -trument &lt;s&gt; (1 Jan 2027) -->\r"), std::string::npos);
		EXPECT_NE (text.find ("<PlugList category=\"Plugins Site Test\">\r"), std::string::npos);
		// The apostrophe stays as it is, since the attribute values are enclosed in double quotes.
		EXPECT_NE (text.find (" name=\"A&lt;b&gt;&amp;&quot;c'\"\r"), std::string::npos);
		EXPECT_NE (text.find (" vendor=\"Ven dor &quot;Q&quot;\"\r"), std::string::npos);
		EXPECT_NE (text.find (" vendorUrl=\"https://example.org/x?a=1&amp;b=2\"\r"), std::string::npos);
		EXPECT_EQ (text.find ("<b>"), std::string::npos);
		// The closing tag has 11 characters and the CR makes 12, so this also checks that nothing
		// follows it.
		EXPECT_EQ (text.substr (text.size () - 12), "</PlugList>\r");

		UPluginsMatrixDef& table = *view.getDefinition ();
		// The rows start sorted by name, so row 0 is the one with the markup characters. Its
		// contact alone is clicked, and the mail's subject shows that name percent-encoded: "<" as
		// %3C, "&" as %26, the apostrophe unchanged.
		for (int32 row = 0; row < table.countRows (); row++)
		{
			table.onCellClick (row, UPluginsMatrixDef::kWebsite);
			if (row == 0)
				table.onCellClick (row, UPluginsMatrixDef::kContact);
		}
		std::vector<std::string> opened = HeadlessServices::getOpenedLinks ();
		// Sorting frees the check from the order of the clicks; "http:" comes before "https"
		// because ":" sorts before "s".
		std::sort (opened.begin (), opened.end ());
		EXPECT_EQ (opened, (std::vector<std::string> {"http://www.example.org/manual", "https://example.org/x?a=1&b=2",
		                                              "mailto:help@example.org?subject=A%3Cb%3E%26%22c%27"}));
	}
	for (const FUID& id : ids)
		FComponentRegistry::instance ()->removeById (id.toTUID ());
	GHTMLBrowser::setInstance (nullptr);

	// The web-address test of the column.
	struct Case
	{
		const char16* text;
		bool web;
	} cases[] = {{u"http://a.org", true}, {u"www.a.org/xy", true}, {u"www.a.org", true}, {u"www.a.org/x", false}, {u":x", false}, {u"a.", false}, {u"http://", false},
	             {nullptr, false}};
	for (const Case& c : cases)
		EXPECT_EQ (UPluginsMatrixDef::isWebAddress (c.text), c.web) << String (c.text ? c.text : u"").text8 ();
}

// A web site or contact that opens on a click reads as a link: drawn
// underlined without its "http://" or "mailto:", the pointing hand over it,
// the default cursor over any other cell.
TEST (GPluginsView, LinksShowAsLinks)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	// The category is shared with the export test, so the count of 2 rows below relies on that
	// test having removed its own components.
	const FUID web (0x50565402, 0, 0x33, 0x44), none (0x50565402, 1, 0x33, 0x44);
	FComponentRegistry::instance ()->addDescription (
	    new SiteDescription ("Linked", web, u"V", u"http://example.org/manual", u"mailto:help@example.org"));
	FComponentRegistry::instance ()->addDescription (new SiteDescription ("Plain", none, u"V", u"", u"nobody"));
	{
		auto window = adoptPtr (new uitest::TestWindow (URect (0, 0, 900, 400)));
		auto* view = new GPluginsView (URect (0, 0, 800, 300), "Plugins Site Test", true);
		window->addView (view);
		window->open ();
		UPluginsMatrixDef& table = *view->getDefinition ();
		ASSERT_EQ (table.countRows (), 2);
		// The rows are told apart by name, so the cases do not depend on the sort; with two rows,
		// 1 - linked is the other one.
		const int32 linked = std::u16string (table.getDescription (0)->getName ()) == u"Linked" ? 0 : 1;
		const int32 plain = 1 - linked;
		UView* client = view->getMatrix ()->getClient ();
		auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
		client->setDrawDevice (device.get ());
		// Checked for null first, because the cases compare the current cursor with this pointer
		// and a missing cursor could match by accident.
		UCursor* hand = UCursor::getCursor ("pointhand");
		ASSERT_NE (hand, nullptr);
		const struct
		{
			int32 column, row;
			const char* drawn;
			bool link;
		} cases[] = {
		    {UPluginsMatrixDef::kWebsite, linked, "example.org/manual", true},
		    {UPluginsMatrixDef::kContact, linked, "help@example.org", true},
		    {UPluginsMatrixDef::kWebsite, plain, "", false},
		    {UPluginsMatrixDef::kContact, plain, "nobody", false},
		    {UPluginsMatrixDef::kName, linked, "Linked", false},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE (c.drawn);
			// Discards the calls recorded so far, so each case reads only its own drawing.
			device->take ();
			{
				UDrawPort port (client);
				table.drawCell (port, URect (0, 0, 300, 16), c.column, c.row);
			}
			std::string drawn;
			// "drawString " is 11 characters long, so the text starts at 11 and ends at the next
			// blank. The expected texts therefore contain no blanks, and a cell that draws no
			// string leaves the result empty.
			for (const std::string& call : device->take ())
				if (call.rfind ("drawString ", 0) == 0)
					drawn = call.substr (11, call.find (' ', 11) - 11);
			EXPECT_EQ (drawn, c.drawn);
			// The device keeps the last font set on it and is shared by all cases. The plain cells
			// come after the underlined ones, so they pass only if drawing them sets the style
			// back.
			EXPECT_EQ ((device->getFont ().getStyle () & UFont::kUnderline) != 0, c.link);
			table.hoverCell (c.column, c.row);
			EXPECT_EQ (UDesktop::instance ()->getCurrentCursor () == hand, c.link);
		}
		table.hoverCell (-1, -1);
		EXPECT_NE (UDesktop::instance ()->getCurrentCursor (), hand) << "leaving the table";
		// The device goes out of scope before the window does, so the client is parted from it
		// first.
		client->setDrawDevice (nullptr);
		window->close ();
	}
	FComponentRegistry::instance ()->removeById (web.toTUID ());
	FComponentRegistry::instance ()->removeById (none.toTUID ());
}

// A click on a row's instance count pops up the informer's instance names
// under the cell; a component without names shows nothing.
TEST (GPluginsView, InstancesPopUpUnderTheirCell)
{
	PluginsViewScope scope;
	UController controller {1};
	auto window = adoptPtr (new uitest::TestWindow (URect (0, 0, 600, 400)));
	auto* view = new GPluginsView (URect (0, 0, 500, 300), kPluginsTestCategory, true, &scope);
	window->addView (view);
	window->open ();
	UPluginsMatrixDef& table = *view->getDefinition ();
	std::vector<std::string> shown;
	Point at;
	// Receives the pop-up in place of a real menu; returning null means nothing was chosen. It
	// writes to locals by reference and has to be taken out again before they end.
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point& where) -> UMenuItem* {
		for (int32 i = 0; i < menu->countItems (); i++)
			shown.push_back (String (menu->getItem (i)->getTitle ()).text8 ());
		at = where;
		return nullptr;
	});
	// Compared as a difference, so pop-ups counted before this point do not matter.
	const int32 before = HeadlessServices::countMenuPopups ();
	ASSERT_EQ (std::u16string (table.getDescription (1)->getName ()), u"beta");
	// False although the pop-up appears, since showing names changes nothing in the cell.
	EXPECT_FALSE (table.onCellClick (1, UPluginsMatrixDef::kInstances));
	EXPECT_EQ (shown, (std::vector<std::string> {"Audio 1", "Audio 2"}));
	URect cell;
	ASSERT_TRUE (view->getMatrix ()->getCellRect (UPluginsMatrixDef::kInstances, 1, cell));
	// The cell's rectangle is in the client view's coordinates and the pop-up position in screen
	// ones, so the lower left corner is converted before comparing.
	UPoint under (cell.left, cell.bottom);
	view->getMatrix ()->getClient ()->localToScreen (under);
	EXPECT_EQ (at.x, under.x);
	EXPECT_EQ (at.y, under.y);
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before + 1);
	table.onCellClick (0, UPluginsMatrixDef::kInstances); // Alpha: no names
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before + 1);
	HeadlessServices::setMenuPopupHandler (nullptr);
	window->close ();
}

// A text its column cuts shows whole as the list's tip while the mouse is
// over its cell (long paths and the 80-pixel "I/O" column were clipped with
// no way to read them); a text that shows whole gives no tip.
TEST (GPluginsView, ACutTextIsTheTipOfItsCell)
{
	PluginsViewScope scope;
	auto window = adoptPtr (new uitest::TestWindow (URect (0, 0, 800, 400)));
	auto* view = new GPluginsView (URect (0, 0, 700, 300), kPluginsTestCategory, true, &scope);
	window->addView (view);
	window->open ();
	UPluginsMatrixDef& table = *view->getDefinition ();
	ASSERT_EQ (std::u16string (table.getDescription (1)->getName ()), u"beta");
	ASSERT_EQ (std::u16string (table.getDescription (2)->getName ()), u"Gamma");
	UColumn* path = view->getColumns ()->findColumn (UPluginsMatrixDef::kPath);
	ASSERT_NE (path, nullptr);
	const int32 own = UPluginsMatrixDef::kInformerColumns;
	const struct
	{
		// The width applies to the path column alone. Text starts 2 pixels in, so a width of 30
		// leaves 28, too few for "/plugins/gamma", and 400 leaves 398, which is plenty.
		int32 column, row, pathWidth;
		const char16* tip;
	} cases[] = {
	    {UPluginsMatrixDef::kPath, 2, 30, u"/plugins/gamma"},
	    {UPluginsMatrixDef::kPath, 2, 400, u""},
	    {own, 1, 30, u"Stereo / Stereo"}, // the informer's text, cut by its 30 pixels
	    {own, 2, 30, u""},                // "-" fits
	    {UPluginsMatrixDef::kActive, 1, 30, u""},
	    {-1, -1, 30, u""}, // no cell
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "column " << c.column << " row " << c.row << " path width " << c.pathWidth);
		path->setWidth (c.pathWidth);
		// Filled beforehand to show that a cell without a tip empties the text and does not just
		// return false.
		String tip (u"stale");
		EXPECT_EQ (table.getCellTip (c.column, c.row, tip), *c.tip != 0);
		EXPECT_EQ (tip, String (c.tip));
	}
	// The mouse over the cut path: the window's tip is the whole path.
	path->setWidth (30);
	URect cell;
	// The rectangle is asked for by the column's place in the list, looked up here from the column
	// itself.
	int32 position = view->getColumns ()->positionOf (path);
	ASSERT_TRUE (view->getMatrix ()->getCellRect (position, 2, cell));
	UPoint inside (cell.left + 5, cell.top + 3);
	view->getMatrix ()->getClient ()->localToWindow (inside);
	// Asking for the instance brings the process-wide tip handler into being before the first
	// mouse move; it is released once the tips are checked.
	UToolTipHandler::instance ();
	const int32 point[2] = {inside.x, inside.y};
	window->handleMouseEvent (UWindow::kMouseMoved, point, 0, 0); // the first move shows it
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	EXPECT_EQ (platform->getToolTipText (), String (u"/plugins/gamma"));
	path->setWidth (400);
	// Widening the path column moves its right edge only, so a point one pixel on is still over
	// the same cell, whose text now fits.
	const int32 moved[2] = {inside.x + 1, inside.y};
	window->handleMouseEvent (UWindow::kMouseMoved, moved, 0, 0);
	EXPECT_EQ (platform->getToolTipView (), nullptr) << "the whole path shows: no tip";
	UToolTipHandler::releaseInstance ();
	// Drawn, a path its cell cuts keeps its end in sight (clipped, it
	// showed its first folders alone); one that fits is drawn whole.
	UView* client = view->getMatrix ()->getClient ();
	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	client->setDrawDevice (device.get ());
	// Draws the path cell at a given width and returns the first string drawn. The rectangle
	// passed in decides whether the text is cut, not the column's width, which stays at 400.
	auto drawnPath = [&] (int32 width) {
		device->take ();
		{
			UDrawPort port (client);
			table.drawCell (port, URect (0, 0, width, 16), UPluginsMatrixDef::kPath, 2);
		}
		for (const std::string& call : device->take ())
			if (call.rfind ("drawString ", 0) == 0)
				return call.substr (11, call.find (' ', 11) - 11);
		return std::string ();
	};
	EXPECT_EQ (drawnPath (400), "/plugins/gamma");
	// The 2 pixels are the text's inset, so three quarters of the text's width remain for it. Were
	// the path 84 pixels wide, the cell would be 2 + 63 = 65 and the text would have to be
	// shortened.
	const std::string cut = drawnPath (2 + device->getStringWidth (u"/plugins/gamma") * 3 / 4);
	EXPECT_NE (cut.find ("..."), std::string::npos) << cut;
	// The length is tested first because size () - 6 is unsigned: for a shorter text it would wrap
	// round and compare would throw.
	EXPECT_TRUE (cut.size () >= 6 && cut.compare (cut.size () - 6, 6, "/gamma") == 0) << cut;
	client->setDrawDevice (nullptr);
	window->close ();
}

// The dialog form lists a category in detail with the link under it while
// an address is set; OK closes it. The preference page is a detailed list
// at least 300 wide, a row of its own.
TEST (GPluginsView, TheDialogAndThePreferencePage)
{
	PluginsViewScope scope;
	UController controller {1};
	for (const char16* address : {u"", u"https://example.org/plugins"})
	{
		// Set before the dialog is built, since the link is expected to be there right after
		// construction.
		GPluginsDialog::setLinkAddress (address);
		auto* dialog = new GPluginsDialog (URect (0, 0, 600, 400), u"Plug-Ins", kPluginsTestCategory);
		// This reference keeps the dialog alive past its closing, so that isOpen can still be
		// asked.
		auto keep = IPtr<GPluginsDialog>::share (dialog);
		ASSERT_NE (dialog->getPluginsView (), nullptr);
		EXPECT_EQ (dialog->getPluginsView ()->getColumns ()->count (), 11) << "detailed, no informer";
		EXPECT_EQ (dialog->getPluginsView ()->getDefinition ()->countRows (), 3);
		auto* link = FCast<ULinkView> (static_cast<CmObject*> (dialog->getLinkView ()));
		if (*address)
		{
			ASSERT_NE (link, nullptr);
			EXPECT_EQ (link->getLink (), String (address));
			EXPECT_GE (link->getFrame ().top, dialog->getPluginsView ()->getFrame ().bottom) << "under the list";
		}
		else
			EXPECT_EQ (link, nullptr);
		dialog->open ();
		// The dialog goes by the sender's tag, so a bare value with tag 1 serves as the OK button.
		auto ok = adoptPtr (new UValue);
		ok->setTag (1);
		ok->setValue (1);
		dialog->updateFrom (ok.get (), 1);
		// The dialog is checked only after two platform ticks and not directly after the click, so
		// closing may finish in between.
		scope.platform ().runTicks (2);
		EXPECT_FALSE (dialog->isOpen ());
	}
	// The address is process-wide; clearing it keeps the link out of dialogs built later.
	GPluginsDialog::setLinkAddress (nullptr);

	GPluginsPreference page (u"Plug-Ins", kPluginsTestCategory);
	EXPECT_FALSE (page.hasValue ());
	// The 200 pixels asked for are raised to the minimum of 300. The caller owns the returned view
	// while the page keeps an uncounted pointer, so releaseView has to come before the view is
	// destroyed.
	auto view = IPtr<UView>::adopt (page.createView (URect (10, 10, 200, 200)));
	auto* list = FCast<GPluginsView> (static_cast<CmObject*> (view.get ()));
	ASSERT_NE (list, nullptr);
	EXPECT_EQ (list->getFrame ().getWidth (), 300);
	EXPECT_EQ (list->getColumns ()->count (), 11);
	EXPECT_EQ (page.getView (), view.get ());
	page.releaseView ();
	EXPECT_EQ (page.getView (), nullptr);
}
