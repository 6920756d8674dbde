// Service descriptions on the services page: their texts come from modules
// (outside input). Each record makes one service of a test category with a
// name, vendor, web site, contact and version, and whether its start fails;
// the page is built over them and every cell's text, link test and click
// is asked, the box switched twice. Cell texts never pass the page's bound.
//
// Input: records of one flag byte (bit 0: the start fails) and five texts,
// each a length byte and that many bytes.
#include "fuzzobjects.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/fservicemanager.h"
#include "core/iptr.h"
#include "core/queryface.h"
#include "framework/preferences/gservicesview.h"
#include "ui/controls/ucolumnlist.h"

#include <cstdlib>
#include <string>

namespace servicedescriptions_fuzz {

// The manager's category and every description share this text, and the defaults path removed at
// the end of fuzzOne spells it out again, so a change here must be made there too.
constexpr const char8* kCategory = "Fuzz Service";

// Both bases lead to FUnknown, so addRef and release go to FObject and the object keeps one count
// whichever interface a caller holds.
class FuzzService : public FObject, public IPluginBase
{
public:
	explicit FuzzService (bool fails) : fails (fails) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (answerFace<IPluginBase> (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult initialize (FUnknown*) override { return fails ? kResultFalse : kResultOk; }
	tresult terminate () override { return kResultOk; }
	bool fails;
};

struct FuzzDescription : FComponentDescription
{
	// The factory is a plain function pointer and cannot carry the flag, so the flag picks one of
	// two functions. The name ends at its first zero byte.
	FuzzDescription (const std::string& name, const FUID& id, bool fails)
	: FComponentDescription (kCategory, name.c_str (), fails ? makeFailing : makeWorking, kManyInstances,
	                         id.toTUID ())
	{
	}
	static FUnknown* makeWorking (FUnknown*, FComponentDescription*, int64)
	{
		// The cast picks the FObject side; converting straight to FUnknown would be ambiguous.
		return static_cast<FObject*> (new FuzzService (false));
	}
	static FUnknown* makeFailing (FUnknown*, FComponentDescription*, int64)
	{
		return static_cast<FObject*> (new FuzzService (true));
	}
	const char16* getVendor () const override { return vendor.text16 (); }
	const char16* getUrl () const override { return url.text16 (); }
	const char16* getEmail () const override { return email.text16 (); }
	String vendor, url, email;
};

std::string text (vdfuzz::Input& input)
{
	const vdfuzz::Bytes bytes = input.take (input.byte ());
	return std::string (bytes.begin (), bytes.end ());
}

String text16 (const std::string& bytes)
{
	String out (bytes.c_str ());
	out.toWideString (65001);
	return out;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	auto registry = IPtr<FComponentRegistry>::adopt (new FComponentRegistry);
	// Each turn takes a flag byte, so the loop ends with the input or after 40 services. n goes
	// into the id, which keeps services of equal names apart.
	for (uint32 n = 0; !input.empty () && n < 40; n++)
	{
		const bool fails = input.byte () & 1;
		const std::string name = text (input);
		auto* description = new FuzzDescription (name, FUID (0x5E0F0000, n, 0, 1), fails);
		// Separate statements fix the order in which the texts are taken, since each call moves
		// the input on.
		description->vendor = text16 (text (input));
		description->url = text16 (text (input));
		description->email = text16 (text (input));
		description->version.assign (text (input).c_str ());
		registry->addDescription (description);
	}
	// Answers every alert with 0 instead of asking a user; it must be in place before the first
	// service starts.
	AlertHandler previous = setAlertHandler ([] (const char16*, const char16*, const char16*, const char16*, int32) {
		return int32 (0);
	});
	{
		// The block ends the columns, the page and then the manager while the registry still lives
		// and before the previous alert handler returns.
		auto manager = IPtr<FServiceManager>::adopt (new FServiceManager (registry.get ()));
		manager->addCategory (kCategory, nullptr);
		manager->startAll ();
		UServicesMatrixDef page (manager.get ());
		auto columns = IPtr<UColumnList>::adopt (page.makeColumns ());
		for (int32 row = 0; row < page.countRows (); row++)
		{
			// Runs one column past the last, so an index outside the table is asked too.
			for (int32 column = 0; column < UServicesMatrixDef::kColumnCount + 1; column++)
				for (bool shown : {false, true})
					if (page.getCellText (row, column, shown).length () > UServicesMatrixDef::kMaxCellText)
						std::abort ();
			page.isLink (row, UServicesMatrixDef::kWebsite);
			page.isLink (row, UServicesMatrixDef::kContact);
			page.cellClicked (row, UServicesMatrixDef::kActive, true);
			page.cellClicked (row, UServicesMatrixDef::kActive, true);
			page.cellClicked (row, UServicesMatrixDef::kWebsite, true);
			page.cellClicked (row, UServicesMatrixDef::kContact, true);
		}
		// One past the last row; without records this is row 0 of an empty page.
		page.cellClicked (page.countRows (), UServicesMatrixDef::kActive, true);
		manager->stopAll ();
	}
	setAlertHandler (previous);
	// The pool outlives this call, so a choice stored under the category would otherwise carry
	// over into the next input.
	FDefaultPool::instance ().removeGroup ("Components\\Category Fuzz Service\\Available", 0);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const std::vector<std::pair<uint8_t, std::vector<std::string>>> records = {
	    {0, {"Meter Bridge Remote", "Korvathen", "http://example.org/bridge", "mailto:desk@example.org", "1.0.2"}},
	    {1, {"Broken Service", "W\xC3\xA4rme", "www.", "nobody", ""}},
	    {0, {"", "", "javascript:alert(1)", "a@b.", "9"}},
	};
	vdfuzz::Bytes bytes;
	for (const auto& record : records)
	{
		bytes.push_back (record.first);
		for (const std::string& field : record.second)
		{
			bytes.push_back (uint8_t (field.size ()));
			bytes.insert (bytes.end (), field.begin (), field.end ());
		}
	}
	seeds.push_back (bytes);
	// Cut inside the first web site: flag 1, name 1 + 19, vendor 1 + 9 and a length byte make 32
	// bytes, so 8 of its 25 bytes remain.
	seeds.push_back (vdfuzz::Bytes (bytes.begin (), bytes.begin () + 40));
}

} // namespace servicedescriptions_fuzz

VD_FUZZ_TARGET (servicedescriptions, servicedescriptions_fuzz::fuzzOne, servicedescriptions_fuzz::writeSeeds)
