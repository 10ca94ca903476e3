document.getElementById("status").textContent = "Portal script loaded.";
