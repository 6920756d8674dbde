/*
 * Holds one process-wide pointer to the table of interface services and answers an all-null table
 * while none is installed, so callers test the member they need and never the table itself.
 */
#include "values/interfaceservices.h"

#include "storage/uprogresshook.h"

namespace {

const InterfaceServices noInterfaceServices{};
const InterfaceServices* installedInterfaceServices = nullptr;

} // namespace

const InterfaceServices& interfaceServices ()
{
	return installedInterfaceServices ? *installedInterfaceServices : noInterfaceServices;
}

const InterfaceServices* setInterfaceServices (const InterfaceServices* services)
{
	const InterfaceServices* before = installedInterfaceServices;
	// Only the pointer is kept, so the table must outlive its installation.
	installedInterfaceServices = services;
	return before;
}

std::unique_ptr<UProgressHook> makeProgressDialog (const char16* title, const char16* text)
{
	// The dialog's style bit that adds the remaining-time line (UDialogHook::kShowTime).
	constexpr int32 kShowTime = 0x10;
	// A missing service and a null dialog both fall through to the plain hook.
	if (auto create = interfaceServices ().createProgressDialog)
		if (UProgressHook* dialog = create (title, text, kShowTime))
			return std::unique_ptr<UProgressHook> (dialog);
	return std::make_unique<UProgressHook> ();
}
