#include "ui/controls/umatrixvalue.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/views/uviewtestsupport.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

/** Cells kept in maps by "row:column"; counts the calls that change them. */
class TestSource : public IMatrixDataSource
{
public:
	std::map<std::string, std::u16string> texts;
	std::map<std::string, bool> states;
	int32 textsSet = 0;
	int32 statesSet = 0;
	bool fillWholeBuffer = false; // writes without a terminating zero

	static std::string key (int32 row, const char8* column) { return std::to_string (row) + ":" + column; }

	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return ++references; }
	uint32 release () override { return --references; }
	uint32 references = 1;

	tresult getCellText (int32 row, const char8* column, char16* buffer, int32 size) override
	{
		if (fillWholeBuffer)
		{
			for (int32 i = 0; i < size; i++)
				buffer[i] = u'x';
			return kResultOk;
		}
		auto it = texts.find (key (row, column));
		if (it == texts.end ())
			return kResultFalse;
		size_t n = std::min (it->second.size (), size_t (size - 1));
		it->second.copy (buffer, n);
		buffer[n] = 0;
		return kResultOk;
	}
	tresult setCellText (int32 row, const char8* column, const char16* text) override
	{
		textsSet++;
		texts[key (row, column)] = text;
		return kResultOk;
	}
	tresult getCellState (int32 row, const char8* column, bool* state) override
	{
		auto it = states.find (key (row, column));
		if (it == states.end ())
			return kResultFalse;
		*state = it->second;
		return kResultOk;
	}
	tresult setCellState (int32 row, const char8* column, bool state) override
	{
		statesSet++;
		states[key (row, column)] = state;
		return kResultOk;
	}
};

struct MatrixFixture
{
	uitest::HeadlessScope scope;
	UController controller {1};
	TestSource source;
	IPtr<UMatrixValue> value = IPtr<UMatrixValue>::adopt (new UMatrixValue);
	UPlugMatrixDef* def = value->getDefinition ();
	IPtr<UMatrixView> view;

	void attachView ()
	{
		auto list = IPtr<UColumnList>::adopt (new UColumnList);
		for (int32 i = 0; i < def->countColumns (); i++)
			list->addColumn (40, u"c");
		def->addRef ();
		view = IPtr<UMatrixView>::adopt (new UMatrixView (URect (0, 0, 200, 100), UMatrixView::kSelect, def, list.get (), 16, 0));
	}
	/** Whether the next click counts as a double click. */
	void nextClick (bool doubleClick)
	{
		controller.setMouseDown (Point (1, 1), 1);
		if (doubleClick)
		{
			HeadlessEvent e;
			e.kind = HeadlessEvent::kMouseDown;
			e.where = Point (1, 1);
			e.clickCount = 2;
			scope.platform ().postEvent (e, 0);
		}
	}
};

} // namespace

TEST (MatrixValue, RowsSelectionAndItsFaces)
{
	MatrixFixture f;
	// Without a view: nothing selected, value 0, the count kept for a view.
	EXPECT_EQ (f.value->getFirstSelectedRow (), -1);
	EXPECT_EQ (f.value->getValue (), 0);
	f.value->setRowCount (5);
	EXPECT_EQ (f.value->getRowCount (), 5);
	EXPECT_EQ (f.value->getMax (), 4);
	EXPECT_FALSE (f.value->isRowSelected (0));

	f.def->addColumn ("name", UPlugColDef::kText, 0, nullptr);
	f.def->addColumn ("on", UPlugColDef::kCheckBox | UPlugColDef::kEditable, 0, nullptr);
	f.attachView ();
	EXPECT_EQ (f.view->getRowCount (), 5) << "the view gets the kept count";
	f.value->setRowCount (5); // the same count redraws, the rows stay
	EXPECT_EQ (f.view->getRowCount (), 5);
	f.value->setMax (7);
	EXPECT_EQ (f.value->getRowCount (), 8);
	EXPECT_EQ (f.value->getMax (), 7) << "the range stays on the rows";

	f.value->selectRow (3);
	EXPECT_TRUE (f.value->isRowSelected (3));
	EXPECT_EQ (f.value->getFirstSelectedRow (), 3);
	EXPECT_EQ (f.value->getValue (), 3);
	f.value->selectRow (-1);
	EXPECT_TRUE (f.value->isRowSelected (7));
	f.value->deselectRow (-1);
	EXPECT_EQ (f.value->getValue (), -1);
	EXPECT_EQ (f.def->findColumn ("on"), 1);
	EXPECT_EQ (f.def->findColumn ("On"), -1);
	EXPECT_EQ (f.value->showCell ("missing", 2), kResultOk) << "an unknown column scrolls to column 0";

	// The class registry makes matrix values by class ID; every part answers IMatrix.
	FUnknown* made = ClassFactory::instance ()->createInstance (UMatrixValue::kClassID.toTUID ());
	ASSERT_TRUE (made);
	IMatrix* matrix = nullptr;
	ASSERT_EQ (made->queryInterface (IMatrix::iid.toTUID (), reinterpret_cast<void**> (&matrix)), kResultOk);
	EXPECT_EQ (matrix->getFirstSelectedRow (), -1);
	IValue2* asValue = nullptr;
	ASSERT_EQ (matrix->queryInterface (IValue2::iid.toTUID (), reinterpret_cast<void**> (&asValue)), kResultOk);
	EXPECT_EQ (static_cast<FUnknown*> (asValue), made);
	asValue->release ();
	matrix->release ();
	made->release ();
}

TEST (MatrixValue, CellsFromTheDataSource)
{
	MatrixFixture f;
	f.value->setDataSource (&f.source);
	EXPECT_EQ (f.source.references, 2u);
	f.def->addColumn ("#", UPlugColDef::kRowNumber | UPlugColDef::kEditable, 0, nullptr);
	f.def->addColumn ("name", UPlugColDef::kText | UPlugColDef::kEditable, 0, nullptr);
	f.def->addColumn ("mute", UPlugColDef::kCheckBox | UPlugColDef::kEditable, 0, nullptr);
	f.def->addColumn ("solo", UPlugColDef::kCheckMark | UPlugColDef::kEditable | UPlugColDef::kDoubleClickOnly, 0, nullptr);
	f.def->addColumn ("fixed", UPlugColDef::kCheckBox, 0, nullptr);
	f.value->setRowCount (3);
	f.attachView ();
	f.source.texts["0:name"] = u"Kick";
	f.source.states["0:mute"] = false;
	f.source.states["0:solo"] = false;
	f.source.states["0:fixed"] = true;

	String text;
	ASSERT_TRUE (f.value->getCellText (0, "name", text));
	EXPECT_EQ (text, String (u"Kick"));
	EXPECT_FALSE (f.value->getCellText (1, "name", text)) << "a cell the source cannot answer";
	EXPECT_FALSE (f.value->getCellState (0, "mute"));
	EXPECT_TRUE (f.value->getCellState (0, "fixed"));

	// Clicks: a table of cells and whether they toggle or edit.
	const URect cell (0, 0, 40, 16);
	struct Case
	{
		int32 column;
		bool doubleClick;
		bool handled;
	} cases[] = {
	    {0, false, false}, // row numbers never edit
	    {4, false, false}, // a column without the click flag
	    {3, false, false}, // double click only: a single click does nothing
	    {3, true, true},
	    {2, false, true},
	    {7, false, false}, // no such column
	};
	for (const Case& c : cases)
	{
		f.nextClick (c.doubleClick);
		EXPECT_EQ (f.def->clickPlugCell (cell, c.column, 0), c.handled) << c.column;
	}
	EXPECT_TRUE (f.source.states["0:solo"]);
	EXPECT_TRUE (f.source.states["0:mute"]);
	EXPECT_EQ (f.source.statesSet, 2);

	// A disabled value takes no clicks.
	f.value->setEnabled (false);
	f.nextClick (false);
	EXPECT_FALSE (f.def->clickPlugCell (cell, 2, 0));
	f.value->setEnabled (true);

	// A text cell opens the editor; its text comes back to the source.
	f.nextClick (false);
	EXPECT_TRUE (f.def->clickPlugCell (cell, 1, 0));
	EXPECT_TRUE (f.view->getCellEditor ());
	auto edited = IPtr<UStringValue>::adopt (new UStringValue);
	edited->setText (ConstString (u"Snare"));
	f.def->updateFrom (edited.get (), 1);
	EXPECT_EQ (f.source.texts["0:name"], u"Snare");

	// A source that fills the whole buffer is read within it.
	f.source.fillWholeBuffer = true;
	ASSERT_TRUE (f.value->getCellText (0, "name", text));
	EXPECT_EQ (text.length (), UPlugMatrixDef::kCellTextSize);

	// The selection reaches the value and its target.
	f.view->select (2);
	EXPECT_EQ (f.value->getValue (), 2);

	f.value->setDataSource (nullptr);
	EXPECT_EQ (f.source.references, 1u);
}

// An empty matrix with words for it draws them (once, where its first rows
// would be); once a row is there, only the rows are drawn. Without words an
// empty matrix draws no text.
TEST (MatrixValue, AnEmptyMatrixSaysSoInWords)
{
	MatrixFixture f;
	f.value->setDataSource (&f.source);
	f.def->addColumn ("name", UPlugColDef::kText, kTextLeft, nullptr);
	f.source.texts["0:name"] = u"Kick";
	f.attachView ();
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Empty"));
	window->open ();
	f.view->addRef ();
	window->addView (f.view.get ());
	auto drawnStrings = [&] {
		uitest::RecordingDrawDevice recorder;
		window->setDrawDevice (&recorder);
		f.view->draw (URect (0, 0, 200, 100));
		window->setDrawDevice (nullptr);
		std::vector<std::string> strings;
		for (const std::string& call : recorder.calls)
			if (call.rfind ("drawString", 0) == 0)
				strings.push_back (call.substr (0, call.find (' ', 11)));
		return strings;
	};
	EXPECT_EQ (drawnStrings (), std::vector<std::string> {}) << "no words asked for";
	f.view->setEmptyText (u"Nothing");
	EXPECT_EQ (drawnStrings (), (std::vector<std::string>{"drawString Nothing"}));
	f.value->setRowCount (1);
	EXPECT_EQ (drawnStrings (), (std::vector<std::string>{"drawString Kick"}));
	window->removeView (f.view.get ());
	f.view->release ();
	window->doClose ();
	f.value->setDataSource (nullptr);
}

// The matrix view draws the plug-in's cells through the definition: row
// numbers from 1, texts from the source (a cell the source cannot answer
// stays empty), the column's bitmap centred where checked; a text cell
// clicked in the view opens its editor, and what is typed there reaches the
// source for that row and column.
TEST (MatrixValue, TheMatrixViewDrawsAndEditsThePlugInsCells)
{
	MatrixFixture f;
	f.value->setDataSource (&f.source);
	auto picture = uitest::filledBitmap (10, 6, 0xFF00FF00);
	f.def->addColumn ("#", UPlugColDef::kRowNumber, 0, nullptr);
	f.def->addColumn ("name", UPlugColDef::kText | UPlugColDef::kEditable, kTextLeft, nullptr);
	f.def->addColumn ("pic", UPlugColDef::kBitmap, 0, static_cast<FObject*> (picture.get ()));
	f.value->setRowCount (3);
	f.source.texts["0:name"] = u"Kick";
	f.source.texts["2:name"] = u"Hat";
	f.source.states["0:pic"] = false;
	f.source.states["1:pic"] = true;
	f.attachView ();

	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Cells"));
	window->open ();
	f.view->addRef ();
	window->addView (f.view.get ());
	uitest::RecordingDrawDevice recorder;
	window->setDrawDevice (&recorder);
	f.view->draw (URect (0, 0, 200, 100));
	window->setDrawDevice (nullptr);
	std::vector<std::string> strings;
	std::vector<std::string> bitmaps;
	for (const std::string& call : recorder.calls)
		if (call.rfind ("drawString", 0) == 0)
			strings.push_back (call.substr (0, call.find (' ', 11)));
		else if (call.rfind ("drawBitmap ", 0) == 0)
			bitmaps.push_back (call);
	EXPECT_EQ (strings, (std::vector<std::string>{"drawString 1", "drawString Kick", "drawString 2", "drawString 3",
	                                              "drawString Hat"}));
	URect cell;
	ASSERT_TRUE (f.view->getCellRect (2, 1, cell));
	UPoint corner (cell.left + cell.getWidth () / 2 - 5, cell.top + cell.getHeight () / 2 - 3);
	f.view->getClient ()->localToWindow (corner);
	ASSERT_EQ (bitmaps.size (), 1u) << "only the checked row shows the bitmap";
	EXPECT_EQ (bitmaps[0], "drawBitmap " + std::to_string (corner.x) + "," + std::to_string (corner.y) + " 0");

	// Click the text cell of row 2, type, Return: the source has the text.
	int32 clock = 0;
	ASSERT_TRUE (f.view->getCellRect (1, 2, cell));
	UPoint p (cell.left + 4, cell.top + 4);
	f.view->getClient ()->localToScreen (p);
	HeadlessEvent e;
	e.where = Point (p.x, p.y);
	for (auto kind : {HeadlessEvent::kMouseMove, HeadlessEvent::kMouseDown, HeadlessEvent::kMouseUp})
	{
		e.kind = kind;
		f.scope.platform ().postEvent (e, clock += 20);
	}
	f.scope.platform ().advance (clock += 400);
	auto* edit = FCast<UTextEdit> (f.view->getCellEditor ());
	ASSERT_NE (edit, nullptr);
	for (uint32 keysym : {0xFF08u, 0xFF08u, 0xFF08u, uint32 ('R'), uint32 ('i'), uint32 ('d'), 0xFF0Du})
	{
		HeadlessKeyEvent k;
		k.keysym = keysym;
		f.scope.platform ().postKey (k, true, clock += 5);
		f.scope.platform ().postKey (k, false, clock += 5);
	}
	f.scope.platform ().advance (clock += 400);
	EXPECT_EQ (f.source.texts["2:name"], u"Rid");
	EXPECT_EQ (f.source.textsSet, 1);
	EXPECT_EQ (f.source.texts["0:name"], u"Kick") << "only the edited cell";
	window->removeView (f.view.get ());
	f.view->release ();
	window->doClose ();
	f.value->setDataSource (nullptr);
}
