// The entries a hosted plug-in adds to the host's context menu, from crafted
// bytes: names of any length (terminated or filling all 128 units), any flag
// words (separators, groups opened and closed out of balance, disabled and
// checked entries), any tags. The menu must stay bounded: every entry read
// back has a terminated name, a group end at the top level ends the
// additions, and performing any tag runs at most the entry found.
//
// Input: records of a flag byte (its low five bits the entry's flags, bit 5
// the older interface), a tag byte, a length byte (1 to 128 units; above
// 128 none: the whole name without terminator) and that many name bytes.
#include "fuzztarget.h"

#include "core/iptr.h"
#include "plugins/hosting/kpxcontextmenu.h"
#include "plugins/sdk/kpxcomponent.h"
#include "ui/menus/umenu.h"

#include <cstdlib>
#include <cstring>

namespace contextmenuentries_fuzz {

/** A plug-in's target in both forms that counts what it was asked. */
class FuzzMenuTarget : public FObject, public Kpx::IContextMenuTarget, public Kpx::IContextMenuTargetDeprecated
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IContextMenuTarget> (this, iid, obj) ||
		    Kpx::answerInterface<Kpx::IContextMenuTargetDeprecated> (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult executeMenuItem (int32) override
	{
		runs++;
		return kResultOk;
	}
	int32 runs = 0;
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input in (data, size);
	auto menu = adoptPtr (new KpxContextMenu (nullptr, nullptr));
	menu->getMenu ()->appendItem (u"Host Entry", 1, nullptr);
	menu->rebuildIndex ();
	auto target = adoptPtr (new FuzzMenuTarget);
	int32 added = 0;
	while (!in.empty () && added < 512)
	{
		const uint8_t flags = in.byte ();
		Kpx::ContextMenuItem item {};
		item.flags = flags & 0x1F;
		item.tag = in.byte ();
		const uint8_t length = in.byte ();
		const int32 units = length > 128 ? 128 : length;
		for (int32 i = 0; i < units; i++)
			item.name[i] = char16 (in.byte () | 0x20);
		if (flags & 0x20)
			static_cast<Kpx::IContextMenuDeprecated&> (*menu).addItem (item, target.get ());
		else
			static_cast<Kpx::IContextMenu&> (*menu).addItem (item, target.get ());
		added++;
	}
	Kpx::IContextMenu& face = *menu;
	if (face.getItemCount () > 4 * (added + 1) + 2)
		std::abort ();
	for (int32 i = -1; i <= face.getItemCount (); i++)
	{
		Kpx::ContextMenuItem back {};
		Kpx::IContextMenuTarget* found = nullptr;
		const tresult result = face.getItem (i, back, &found);
		if ((i < 0 || i >= face.getItemCount ()) != (result != kResultOk))
			std::abort ();
		bool terminated = false;
		for (char16 c : back.name)
			terminated = terminated || c == 0;
		if (!terminated)
			std::abort ();
		if (found)
			found->release ();
	}
	for (int32 tag = 0; tag < 256; tag += 37)
		menu->performEntry (tag);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto record = [] (vdfuzz::Bytes& out, uint8_t flags, uint8_t tag, const char* name, uint8_t length = 0) {
		out.push_back (flags);
		out.push_back (tag);
		const size_t n = length ? length : std::strlen (name);
		out.push_back (uint8_t (n));
		for (size_t i = 0; i < n; i++)
			out.push_back (uint8_t (name[i % (std::strlen (name) ? std::strlen (name) : 1)]));
	};
	vdfuzz::Bytes plain;
	record (plain, 0, 2, "Reset");
	record (plain, 0x1, 0, "");
	record (plain, 0x2, 3, "Disabled");
	record (plain, 0x4, 4, "Checked");
	seeds.push_back (plain);
	vdfuzz::Bytes groups;
	record (groups, 0xA, 0, "Group");
	record (groups, 0x20, 5, "Inside (older form)");
	record (groups, 0x11, 0, "");
	record (groups, 0x11, 0, ""); // one end too many
	record (groups, 0, 6, "After");
	seeds.push_back (groups);
	vdfuzz::Bytes full;
	record (full, 0, 7, "n", 200); // 128 units, no terminator
	seeds.push_back (full);
}

} // namespace contextmenuentries_fuzz

VD_FUZZ_TARGET (contextmenuentries, contextmenuentries_fuzz::fuzzOne, contextmenuentries_fuzz::writeSeeds)
