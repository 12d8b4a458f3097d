# Window icon and embedded local assets (generated sources added to trellune_logic).
