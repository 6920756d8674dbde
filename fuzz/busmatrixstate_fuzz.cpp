// The connections window's stored page state from crafted bytes: the
// settings group of a page ("Expansion State", one character per row, and
// "Column", the page's column layout) read as an attribute set, put into the
// page's group and restored onto a tree of buses and pins as the window
// does when it opens; then stored again as when it closes.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bits 2 to 7
// the number of bus rows, each with two pin rows), then the set's bytes.
#include "attributesetinput.h"

#include "editors/mixer/kpxbusmatrixinformer.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "framework/tree/gtree.h"
#include "storage/fattributes.h"
#include "ui/controls/ucolumnlist.h"

namespace busmatrixstate_fuzz {

constexpr const char8* kRootName = "BusMatrixState";
constexpr const char8* kGroup = "FuzzBusMatrixState";

/** A page over its own rows, keeping its state in a group of its own. */
class FuzzPage : public KpxBusMatrixInformer
{
public:
	explicit FuzzPage (int32 rows) : KpxBusMatrixInformer (u"Fuzz", kInputsKind)
	{
		for (int32 i = 0; i < rows; i++)
			if (GTreeEntry* row = tree->addTextEntry (tree->getRoot (), u"Bus"))
			{
				tree->addTextEntry (row, u"Left");
				tree->addTextEntry (row, u"Right");
			}
	}
	const char8* getSettingsName (int32& version) const override
	{
		version = 2;
		return kGroup;
	}
};

void fillColumns (UColumnList& columns)
{
	columns.addColumn (150, u"Bus Name");
	columns.addColumn (80, u"Speakers");
	columns.addColumn (220, u"Audio Device");
	columns.addColumn (200, u"Device Port");
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kRootName, *set);
	FDefaults* group = FDefaultPool::instance ().findGroup (kGroup, 2, true);
	if (const char8* text = set->getValueText8 ("Expansion State"))
		group->setString8 ("Expansion State", text);
	// The set's object comes with a reference of ours.
	auto stored = IPtr<CmObject>::adopt (set->getObject ("Column", "UColumnList"));
	if (auto* columns = FCast<UColumnList> (stored.get ()))
		group->setObject ("Column", new UColumnList (*columns));
	{
		auto page = IPtr<FuzzPage>::adopt (new FuzzPage (in.mode >> 2));
		page->restoreExpansionState ();
		UColumnList columns;
		fillColumns (columns);
		page->loadColumns (columns);
		page->saveExpansionState ();
		String text;
		KpxBusMatrixInformer::makeExpansionText (*page->getTree (), text);
	}
	FDefaultPool::instance ().removeGroup (kGroup, 2);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (uint8_t rows : {0, 3, 20})
	{
		FuzzPage page (rows);
		GTree& tree = *page.getTree ();
		tree.expandAll (true);
		if (GTreeEntry* second = tree.getRoot ()->getChildAt (1))
			tree.expandEntry (second, false);
		String text;
		KpxBusMatrixInformer::makeExpansionText (tree, text);
		text.toMultiByte ();
		FAttributes set;
		set.setText8 ("Expansion State", text.text8 ());
		auto* columns = new UColumnList;
		fillColumns (*columns);
		columns->setColumnWidth (1, 120);
		set.setObject ("Column", columns, true);
		for (uint8_t form : {0, 2})
			seeds.push_back (vdfuzz::modeSetSeed (uint8_t (form | (rows << 2)), kRootName, set));
	}
}

} // namespace busmatrixstate_fuzz

VD_FUZZ_TARGET (busmatrixstate, busmatrixstate_fuzz::fuzzOne, busmatrixstate_fuzz::writeSeeds)
