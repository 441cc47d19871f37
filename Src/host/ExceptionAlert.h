/*
 * Declares the builders of alert messages, two for the dispatcher and one for instance creation.
 */
#pragma once
#include <cstdint>
#include <string>

// Texts of the plug-in's unhandled-exception alerts.
std::string DispatchExceptionText(uintptr_t context, int32_t selector, const char* what);
std::string DispatchUnknownExceptionText(uintptr_t context, int32_t selector);
std::string CreationExceptionText(const char* typeName, const char* what);
