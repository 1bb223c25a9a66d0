// A stand-in for the page, for the server's tests.
