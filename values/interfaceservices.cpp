#include "values/interfaceservices.h"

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
	installedInterfaceServices = services;
	return before;
}
