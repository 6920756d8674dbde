/*
 * Keeps one borrowed pointer to the installed table; without one, callers get a table of null
 * members and must test each before calling.
 */
#include "values/valueservices.h"

namespace {

const ValueServices noValueServices{};
const ValueServices* installedValueServices = nullptr;

} // namespace

const ValueServices& valueServices ()
{
	return installedValueServices ? *installedValueServices : noValueServices;
}

const ValueServices* setValueServices (const ValueServices* services)
{
	const ValueServices* before = installedValueServices;
	installedValueServices = services;
	return before;
}
