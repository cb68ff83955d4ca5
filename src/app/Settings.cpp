/*
 * Defines the settings record; constinit rejects defaults that need run-time code.
 */
#include "app/Settings.h"

constinit GameSettings g_Settings;
