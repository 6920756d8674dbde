// The port setup matrix over a device's registered ports: the rows sorted,
// the six columns' texts, hiding a port in use only after asking (and then
// disconnecting it), renaming back to the system name, the rows following
// the registry.
#include "editors/devices/pportsetupdef.h"

#include "core/fstring.h"
#include "core/updatehandler.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportregistry.h"
#include "ui/controls/ucolumnlist.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class SetupPort : public PPort
{
public:
	SetupPort (const char8* name, uint32 flags, const char8* kind = "plain")
	: PPort (nullptr, name, flags), kind (kind)
	{
	}
	PPort* clone () const override { return new SetupPort (*this); }
	const char8* getType () const override { return "midi"; }
	bool isKind (const char8* asked) override { return asked && std::string (asked) == kind; }
	std::string kind;
};

std::string textOf (const PPortSetupDef& rows, int32 column, int32 row)
{
	return rows.cellText (column, row).text8 ();
}

/** The hooks of the definition are put back. */
struct SetupHooks
{
	bool (*name) (const char16*, String&) = PPortSetupDef::askName;
	int32 (*hide) () = PPortSetupDef::askHide;
	~SetupHooks ()
	{
		PPortSetupDef::askName = name;
		PPortSetupDef::askHide = hide;
	}
};

} // namespace

TEST (PPortSetupDef, RowsColumnsHidingAndRenaming)
{
	SetupHooks hooks;
	auto device = IPtr<PDevice>::adopt (new PDevice ("Stage Box"));
	auto* out = new SetupPort ("Zeta Out", 0);
	auto* in = new SetupPort ("Alpha In", PPort::kInput | PPort::kMulti);
	auto* second = new SetupPort ("Beta In", PPort::kInput);
	device->addOutput (out, true);
	device->addInput (in, true);
	device->addInput (second, true);
	PPortQuery query (PPortQuery::kBothDirections, "midi");
	query.setOwner (device.get ());
	PPortSetupDef rows (query);
	// Inputs first, then by system name; hidden ports are rows too.
	ASSERT_EQ (rows.countRows (), 3);
	EXPECT_EQ (rows.portAt (0), in);
	EXPECT_EQ (rows.portAt (1), second);
	EXPECT_EQ (rows.portAt (2), out);
	EXPECT_EQ (rows.portAt (3), nullptr);
	struct Cell
	{
		int32 column;
		int32 row;
		const char* text;
	} cells[] = {
	    {PPortSetupDef::kDevice, 0, "Stage Box"}, {PPortSetupDef::kDirection, 0, "In"},
	    {PPortSetupDef::kDirection, 2, "Out"},    {PPortSetupDef::kSystemName, 1, "Beta In"},
	    {PPortSetupDef::kShowAs, 1, "Beta In"},   {PPortSetupDef::kVisible, 2, "Yes"},
	    {PPortSetupDef::kState, 2, "Inactive"},   {PPortSetupDef::kShowAs, 7, ""},
	};
	for (const Cell& c : cells)
		EXPECT_EQ (textOf (rows, c.column, c.row), c.text) << c.column << " " << c.row;

	// A connected port is active; hiding it asks first: Cancel keeps it
	// shown and connected, Hide disconnects and hides it. A merged peer
	// does not count as a use.
	auto peer = IPtr<SetupPort>::adopt (new SetupPort ("Peer", 0));
	auto merged = IPtr<SetupPort>::adopt (new SetupPort ("All", 0, "merged"));
	in->connectBoth (peer.get ());
	EXPECT_EQ (textOf (rows, PPortSetupDef::kState, 0), "Active");
	int32 asked = 0;
	// The hook cannot capture: the answer lives in statics, set afresh on
	// every run (a repeated run starts with the first answer again).
	static int32* askedCount = nullptr;
	static int32 answer = 2;
	askedCount = &asked;
	answer = 2;
	PPortSetupDef::askHide = [] { return ++*askedCount, answer; };
	EXPECT_FALSE (rows.toggleVisible (0));
	EXPECT_TRUE (in->isVisible ());
	EXPECT_EQ (in->countConnections (), 1);
	answer = 1;
	EXPECT_TRUE (rows.cellClicked (0, PPortSetupDef::kVisible, true));
	EXPECT_FALSE (in->isVisible ());
	EXPECT_EQ (in->countConnections (), 0);
	EXPECT_EQ (textOf (rows, PPortSetupDef::kVisible, 0), "No");
	EXPECT_TRUE (rows.toggleVisible (0)) << "showing asks nothing";
	second->connectBoth (merged.get ());
	EXPECT_TRUE (rows.toggleVisible (1));
	EXPECT_EQ (asked, 2);
	EXPECT_EQ (second->countConnections (), 1) << "the merged input keeps it";
	second->setVisible (true);
	second->disconnectAll ();

	// "Show As": the asked name; the system name again clears the user name.
	PPortSetupDef::askName = [] (const char16* initial, String& name) {
		return name.assign (String (initial) == String ("Beta In") ? u"Keys" : u"Beta In"), true;
	};
	EXPECT_TRUE (rows.editCell (URect (), PPortSetupDef::kShowAs, 1, false));
	EXPECT_EQ (textOf (rows, PPortSetupDef::kShowAs, 1), "Keys");
	EXPECT_TRUE (rows.editCell (URect (), PPortSetupDef::kShowAs, 1, false));
	EXPECT_TRUE (second->getUserName ().isEmpty ());
	EXPECT_FALSE (rows.editCell (URect (), PPortSetupDef::kVisible, 1, false));
	EXPECT_FALSE (rows.renamePort (-1, u"x"));

	// The rows follow the registry: a port that leaves with its device goes
	// at the next change, and the row held it counted meanwhile.
	device->removeInput (second);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	rows.beginDraw ();
	EXPECT_EQ (rows.countRows (), 2);

	auto columns = IPtr<UColumnList>::adopt (PPortSetupDef::createColumns ());
	ASSERT_EQ (columns->count (), PPortSetupDef::kColumns);
	EXPECT_EQ (columns->columnAt (PPortSetupDef::kSystemName)->getWidth (), 190);
	in->disconnectAll ();
}
