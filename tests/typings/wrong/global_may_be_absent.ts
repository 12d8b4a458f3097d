// expect TS18048: outside the shell the global is undefined.
void window.__TRELLUNE__.app.getName();
export {};
